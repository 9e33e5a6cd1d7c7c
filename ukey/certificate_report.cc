#include "ukey/certificate_report.h"

#include <glib.h>

#include <cstdio>
#include <map>

#include "base/json_text.h"
#include "base/script_string.h"
#include "logs/logging.h"
#include "page/page.h"
#include "page/page_call.h"
#include "ukey/certificate_fields.h"
#include "ukey/skf_provider.h"

namespace tarnivel {
namespace {

constexpr char kReportBanner[] = "\r\n===========***************++++++++++++\r\n";

std::vector<SkfDriver>& DriverTableSlot() {
  static std::vector<SkfDriver> table = DefaultSkfDriverTable();
  return table;
}

// A separator before every value once the text is non-empty, so an empty first value vanishes
// and a later empty one leaves a doubled or trailing "|".
void AppendJoined(std::string& text, const std::string& value) {
  if (!text.empty()) text += '|';
  text += value;
}

struct KeyReport {
  std::string sn;
  std::string ukeysn;
  std::string certIsu;
  std::string certSub;
  std::string certstart;
  std::string certend;
  std::string name;

  std::string ToJson() const {
    Json::Value report(Json::objectValue);
    report["sn"] = sn;
    report["ukeysn"] = ukeysn;
    report["certIsu"] = certIsu;
    report["certSub"] = certSub;
    report["certstart"] = certstart;
    report["certend"] = certend;
    report["name"] = name;
    return CompactJsonText(report);
  }
};

// Logs each attribute as short name and value run together, and returns the name's text.
std::string LogAndDescribeName(const X509_NAME* name) {
  const std::map<std::string, std::string> attributes = _subject_as_map(name);
  for (const auto& [short_name, value] : attributes) Log_Write(short_name + value);
  return NameText(attributes);
}

void ReportCertificate(const CertContext& context, KeyReport& report) {
  X509Ptr certificate = DecodeCertificate(context.certificate);
  if (!certificate) {
    std::printf("cert parse failed\n");
    return;
  }
  Log_Write("\r\nGet cert----------\r\n");
  const std::string subject = LogAndDescribeName(X509_get_subject_name(certificate.get()));
  const std::string issuer = LogAndDescribeName(X509_get_issuer_name(certificate.get()));
  Log_Write("\r\nGet cert end----------\r\n");

  const std::string serial = serialNumber(certificate.get());
  const std::string start = notBefor(certificate.get());
  const std::string end = notAfter(certificate.get());
  Log_Write(serial + subject + issuer + start + end);

  AppendJoined(report.sn, serial);
  AppendJoined(report.certIsu, issuer);
  AppendJoined(report.certSub, subject);
  AppendJoined(report.certstart, start);
  AppendJoined(report.certend, end);
}

// Reads the key through one driver: first device, application and container.
void ReportProvider(const std::string& code, CSKFProvider& provider, KeyReport& report) {
  if (provider.Init("", "", "") != skf::SAR_OK) {
    provider.UnInit();
    return;
  }
  report.name = code;
  Log_Write(code + "====init sucess\r\n");

  skf::Struct_DEVINFO info{};
  skf::ULONG result = provider.GetDevInfo(info);
  std::printf("GetDevInfo :%d\r\n", static_cast<int>(result));
  if (result != skf::SAR_OK) {
    // The handles stay open until this provider's next Init, which closes them first.
    Log_Write(code + "====GetDevInfo error" + std::to_string(result) + "\r\n");
    return;
  }
  Log_Write(code + "====GetDevInfo sucess\r\n");
  AppendJoined(report.ukeysn, DeviceSerialNumber(info));

  std::vector<CertContext> certificates;
  result = provider.GetCertList(certificates, true);
  std::printf("GetCertList :%d\r\n", static_cast<int>(result));
  if (result != skf::SAR_OK) {
    Log_Write(code + "====GetCertList error" + std::to_string(result) + "\r\n");
    provider.UnInit();
    return;
  }
  Log_Write(code + "====GetCertList sucess:" + std::to_string(certificates.size()) + "\r\n");
  for (const CertContext& context : certificates) ReportCertificate(context, report);
  provider.UnInit();
}

}  // namespace

std::vector<SkfDriver> DefaultSkfDriverTable() {
  return {
      {"ft", "/usr/local/lib/libMELQBank_FT.so"},
      {"wq", "/usr/local/lib/WatchData_V5_UDK/TOVA/lib/libWDSKF#TOVA_WoQi_V2.so"},
      {"hb", "/usr/local/lib/libSKFTOVAC.so"},
  };
}

const std::vector<SkfDriver>& SkfDriverTable() {
  return DriverTableSlot();
}

void SetSkfDriverTable(std::vector<SkfDriver> table) {
  DriverTableSlot() = std::move(table);
}

int GetUkeyInfo_Dll(std::string& out) {
  Log_Write("GetUkeyInfo_Dll====\r\n");
  for (const SkfDriver& driver : SkfDriverTable()) {
    if (g_skfproviders.count(driver.code) == 0) {
      g_skfproviders.emplace(driver.code, std::make_unique<CSKFProvider>(driver.libraryPath));
    }
  }
  KeyReport report;
  for (const auto& [code, provider] : g_skfproviders) ReportProvider(code, *provider, report);

  out = report.ToJson();
  Log_Write(kReportBanner);
  Log_Write(out);
  Log_Write(kReportBanner);
  return 0;
}

namespace script_methods {

void getkeyinfo(Page& page) {
  std::string report;
  GetUkeyInfo_Dll(report);
  // The report goes whole, however long: a script cut to a fixed buffer would end inside an
  // escape or the JSON, and the page would receive nothing usable.
  const std::string script = ToValidUtf8(PageCall("set_keyinfo").Quoted(report).Script());
  g_message("%s", script.c_str());
  page.Perform(script, [](bool succeeded) {
    if (!succeeded) Log_Write("执行JS回调失败");
  });
}

}  // namespace script_methods

}  // namespace tarnivel
