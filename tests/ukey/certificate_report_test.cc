/*
 * Exercises the certificate report that GetUkeyInfo_Dll writes and that script_methods::getkeyinfo
 * hands to a page, with fake SKF drivers installed under three codes in a temporary folder. The
 * fixture points the global driver table at one libskf.so per code. It disposes every provider and
 * restores the default table afterwards. The report is one JSON object of seven string members.
 * When several drivers answer, the tests expect each member to join their values with '|' in the
 * order ft, hb, wq, and "name" to hold the last code in that order whose key could be opened. The
 * log file and the page callback are checked alongside the report text.
 */
#include "ukey/certificate_report.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bridge_session.h"
#include "tests/support/page_script.h"
#include "tests/support/recording_page.h"
#include "tests/support/temp_home.h"
#include "tests/ukey/ukey_test_support.h"
#include "ukey/skf_provider.h"

namespace tarnivel {
namespace {

using testing::CertificateRecipe;
using testing::DevInfoRecord;
using testing::DriverCalls;
using testing::FakeKey;
using testing::MakeDerCertificate;
using testing::MakePemCertificate;
using testing::ReadFile;
using namespace std::string_literals;

// The order here is only the driver table's order. The report lists codes in the order ft, hb, wq,
// as the joining cases below show.
constexpr char kCodes[][3] = {"ft", "wq", "hb"};
// Compared byte for byte, so member order (alphabetical), the absence of whitespace and the
// presence of all seven members all matter.
constexpr char kEmptyReport[] =
    R"({"certIsu":"","certSub":"","certend":"","certstart":"","name":"","sn":"","ukeysn":""})";

// With a certificate, container Sign1 holds it as its signing certificate. With nullopt the
// container has none, so the fake driver's export answers its no-certificate code.
FakeKey KeyWith(const std::string& serial, std::optional<std::string> certificate) {
  FakeKey key;
  key.devinfo = DevInfoRecord(serial);
  if (certificate) key.sign_certificates = {{"Sign1", *certificate}};
  return key;
}

// Only subject and serial differ from the default recipe, so issuer and validity match the
// default's, as the expectations at the joining test show.
CertificateRecipe CertificateFor(const std::string& holder, const std::string& serial_hex) {
  CertificateRecipe recipe;
  recipe.subject = {{"C", MBSTRING_UTF8, "CN"}, {"CN", MBSTRING_UTF8, holder}};
  recipe.serial_hex = serial_hex;
  return recipe;
}

// A parse failure records a non-fatal failure showing the text but still returns the value, so the
// caller's member checks then fail too.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
  return value;
}

class CertificateReportTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so drivers_ already has its path. The folders named here may
  // not hold a library yet; Install creates them later.
  CertificateReportTest() {
    std::vector<SkfDriver> table;
    for (const char* code : kCodes) table.push_back({code, LibraryOf(code)});
    SetSkfDriverTable(table);
  }
  // Disposal with kReleaseAll empties g_skfproviders and unloads the libraries before the
  // temporary folders go. Restoring the default table keeps later tests off these paths.
  ~CertificateReportTest() override {
    DisposeSkfProviders(SkfDisposal::kReleaseAll);
    SetSkfDriverTable(DefaultSkfDriverTable());
  }

  std::string FolderOf(const std::string& code) const { return drivers_.path() + "/" + code; }
  std::string LibraryOf(const std::string& code) const { return FolderOf(code) + "/libskf.so"; }
  void Install(const std::string& code, const FakeKey& key) { InstallFakeKey(FolderOf(code), key); }

  // Starting from "stale" shows that GetUkeyInfo_Dll replaces the argument rather than appending
  // to it. A return of 0 is expected even when no key is found.
  std::string Report() {
    std::string report = "stale";
    EXPECT_EQ(GetUkeyInfo_Dll(report), 0);
    return report;
  }
  std::string LogText() const { return ReadFile(home_.data_dir() + "/log.txt"); }

 private:
  testing::TempHome home_;
  testing::TempDir drivers_;
  // The expected certstart and certend strings are local times in this fixed offset, so they do
  // not depend on the machine's zone.
  testing::ScopedTimeZone zone_{"CST-8"};
};

TEST_F(CertificateReportTest, NothingFoundLeavesEveryMemberEmpty) {
  EXPECT_EQ(Report(), kEmptyReport);  // no driver installed

  // Starts from an empty provider registry, so the next report builds providers for the libraries
  // installed below.
  DisposeSkfProviders(SkfDisposal::kReleaseAll);
  FakeKey unplugged;
  // A device list holding only its terminator makes Init fail. No code is named and every member
  // stays empty.
  unplugged.devices = "\0"s;
  for (const char* code : kCodes) Install(code, unplugged);
  EXPECT_EQ(Report(), kEmptyReport);
}

// Subject and issuer come out as "key=value," pairs, each followed by a comma. sn is the serial in
// hex and ukeysn is the device serial.
TEST_F(CertificateReportTest, OnlyWqWithOneCertificate) {
  Install("wq", KeyWith("WQ-0001", MakeDerCertificate(CertificateRecipe{})));
  EXPECT_EQ(Report(),
            R"({"certIsu":"C=CN,CN=Test Bank CA,","certSub":"C=CN,CN=Zhang San,O=Test Bank,",)"
            R"("certend":"2035-01-01 07:59:59","certstart":"2024-01-01 08:00:00","name":"wq",)"
            R"("sn":"1A2B3C","ukeysn":"WQ-0001"})");
}

TEST_F(CertificateReportTest, FtAndWqBothAnsweringListFtFirstAndNameWq) {
  // ft exports DER and wq exports PEM, so both encodings must decode to the same field layout.
  Install("ft", KeyWith("FT-0001", MakeDerCertificate(CertificateFor("Ft User", "F1"))));
  Install("wq", KeyWith("WQ-0001", MakePemCertificate(CertificateFor("Wq User", "0A"))));
  const Json::Value report = ParseJson(Report());
  EXPECT_EQ(report["name"], "wq");
  EXPECT_EQ(report["ukeysn"], "FT-0001|WQ-0001");
  EXPECT_EQ(report["sn"], "F1|0A");
  EXPECT_EQ(report["certSub"], "C=CN,CN=Ft User,|C=CN,CN=Wq User,");
  EXPECT_EQ(report["certIsu"], "C=CN,CN=Test Bank CA,|C=CN,CN=Test Bank CA,");
  EXPECT_EQ(report["certstart"], "2024-01-01 08:00:00|2024-01-01 08:00:00");
  EXPECT_EQ(report["certend"], "2035-01-01 07:59:59|2035-01-01 07:59:59");
}

// Device information fails after Init succeeded. The tests expect the code to be named with every
// other member empty, and the key left open: the last driver call is GetDevInfo, with nothing
// closed after it.
TEST_F(CertificateReportTest, ADriverWhoseDeviceInformationFailsIsNamedAndKeptOpen) {
  FakeKey key = KeyWith("FT-0001", MakeDerCertificate(CertificateRecipe{}));
  key.results = "SKF_GetDevInfo 0x0A000023";
  Install("ft", key);
  const std::string expected =
      R"({"certIsu":"","certSub":"","certend":"","certstart":"","name":"ft","sn":"","ukeysn":""})";
  EXPECT_EQ(Report(), expected);
  EXPECT_TRUE(g_skfproviders.at("ft")->isOpen());
  EXPECT_EQ(DriverCalls(FolderOf("ft")).back(), "SKF_GetDevInfo Key01");

  // The next request's Init closes what the first left open before opening again.
  testing::ForgetDriverCalls(FolderOf("ft"));
  // The first three calls of the second request are the closes of the container, application and
  // device left open by the first.
  EXPECT_EQ(Report(), expected);
  const std::vector<std::string> calls = DriverCalls(FolderOf("ft"));
  // Guards the three-element slice below against a shorter call list.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"SKF_CloseContainer Sign1", "SKF_CloseApplication BankApp",
                                      "SKF_DisConnectDev Key01"}));
}

TEST_F(CertificateReportTest, CertificatesThatCannotBeDecodedAreSkipped) {
  const std::string der = MakeDerCertificate(CertificateRecipe{});
  // Covers an empty export, plain text and a DER certificate cut to its first 100 bytes.
  for (const std::string& bytes : {""s, "garbage"s, der.substr(0, 100)}) {
    SCOPED_TRACE(bytes.size());
    // Rebuilds the hb provider for each newly installed fixture, which overwrites the same folder.
    DisposeSkfProviders(SkfDisposal::kReleaseAll);
    Install("hb", KeyWith("HB-0001", bytes));
    ::testing::internal::CaptureStdout();
    // ukeysn and name still appear while every certificate member stays empty. Only the stdout
    // message tells the decoding failure apart.
    EXPECT_EQ(Report(), R"({"certIsu":"","certSub":"","certend":"","certstart":"",)"
                        R"("name":"hb","sn":"","ukeysn":"HB-0001"})");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("cert parse failed"),
              std::string::npos);
  }
}

TEST_F(CertificateReportTest, AFailedCertificateExportClosesTheKey) {
  FakeKey key = KeyWith("FT-0001", std::nullopt);  // the container holds no certificate
  Install("ft", key);
  EXPECT_EQ(Report(), R"({"certIsu":"","certSub":"","certend":"","certstart":"",)"
                      R"("name":"ft","sn":"","ukeysn":"FT-0001"})");
  // Unlike the device information failure, an export failure closes the key: the last driver call
  // is the device disconnect.
  EXPECT_FALSE(g_skfproviders.at("ft")->isOpen());
  EXPECT_EQ(DriverCalls(FolderOf("ft")).back(), "SKF_DisConnectDev Key01");
  // The code is logged in decimal: the driver's no-certificate code 0x0A000031 is 167772209.
  EXPECT_NE(LogText().find("ft====GetCertList error167772209\r\n"), std::string::npos);
}

TEST_F(CertificateReportTest, JoiningDropsALeadingEmptyValueAndKeepsLaterOnes) {
  struct Case {
    std::map<std::string, std::string> serials;  // code to device serial
    std::string ukeysn;
  };
  // Traced: ft "" then wq "W1" gives "W1"; ft "F1" then wq "" gives "F1|"; an empty hb between
  // them gives "F1||W1". The last case shows hb listed before wq.
  const Case cases[] = {
      {{{"ft", ""}, {"wq", "W1"}}, "W1"},
      {{{"ft", "F1"}, {"wq", ""}}, "F1|"},
      {{{"ft", "F1"}, {"hb", ""}, {"wq", "W1"}}, "F1||W1"},
      {{{"wq", "W1"}, {"hb", "H1"}}, "H1|W1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ukeysn);
    DisposeSkfProviders(SkfDisposal::kReleaseAll);
    // Removes every code's library, so codes absent from a case have no driver. Install creates
    // the folders again.
    for (const char* code : kCodes) testing::RemoveTree(FolderOf(code));
    for (const auto& [code, serial] : c.serials) Install(code, KeyWith(serial, std::nullopt));
    EXPECT_EQ(ParseJson(Report())["ukeysn"], c.ukeysn);
  }
}

// Even with no driver installed, a report registers a provider for each of the three codes.
// Installing ft later is picked up by that same provider object, whose next Init loads the
// library.
TEST_F(CertificateReportTest, ProvidersStayRegisteredAndAMissingDriverIsLoadedLater) {
  EXPECT_EQ(Report(), kEmptyReport);
  ASSERT_EQ(g_skfproviders.size(), 3u);
  const CSKFProvider* ft = g_skfproviders.at("ft").get();

  Install("ft", KeyWith("FT-0001", std::nullopt));
  EXPECT_EQ(ParseJson(Report())["ukeysn"], "FT-0001");
  EXPECT_EQ(g_skfproviders.at("ft").get(), ft);
}

// The log must match exactly. Some entries carry no line end and run together, and the certificate
// fields appear twice: once as field names and values without separators, then as the values the
// report uses.
TEST_F(CertificateReportTest, TheLogFileRecordsEveryStepWithItsLineEnds) {
  const std::string der = MakeDerCertificate(CertificateRecipe{});
  Install("ft", KeyWith("FT-0001", der));
  FakeKey failing = KeyWith("HB-0001", der);
  failing.results = "SKF_GetDevInfo 0x0A000023";
  Install("hb", failing);
  const std::string report = Report();

  const std::string subject = "C=CN,CN=Zhang San,O=Test Bank,";
  const std::string issuer = "C=CN,CN=Test Bank CA,";
  const std::string banner = "\r\n===========***************++++++++++++\r\n";
  // hb's code 0x0A000023 is logged in decimal as 167772195. Any extra, missing or reordered log
  // write breaks this equality.
  EXPECT_EQ(LogText(),
            "GetUkeyInfo_Dll====\r\n"
            "ft====init sucess\r\n"
            "ft====GetDevInfo sucess\r\n"
            "SKF_ExportCertificate Len:" +
                std::to_string(der.size()) +
                "SKF_ExportCertificate export sucess"
                "ft====GetCertList sucess:1\r\n"
                "\r\nGet cert----------\r\n"
                "CCNCNZhang SanOTest Bank"
                "CCNCNTest Bank CA"
                "\r\nGet cert end----------\r\n"
                "1A2B3C" +
                subject + issuer + "2024-01-01 08:00:00" + "2035-01-01 07:59:59" +
                "hb====init sucess\r\n"
                "hb====GetDevInfo error167772195\r\n" +
                banner + report + banner);
}

// Extracts what the script passes to the page's set_keyinfo callback.
std::optional<std::string> TextReceivedByPage(const std::string& script) {
  return testing::TextReceivedByPage(script, "set_keyinfo");
}

// The large subject of 9000 single quotes, 9000 double quotes, backslash, line breaks, a multibyte
// separator and CJK text must reach the page unchanged. That means the script has to escape all of
// it.
TEST_F(CertificateReportTest, GetkeyinfoHandsThePageTheWholeReport) {
  CertificateRecipe large;
  large.subject = {{"CN", V_ASN1_UTF8STRING,
                    std::string(9000, '\'') + std::string(9000, '"') + "\\\n\r\xE2\x80\xA8 中文"}};
  for (const CertificateRecipe& recipe : {CertificateRecipe{}, large}) {
    DisposeSkfProviders(SkfDisposal::kReleaseAll);
    Install("wq", KeyWith("WQ-0001", MakeDerCertificate(recipe)));
    testing::RecordingPage page;
    // Runs before Report so the page's script is checked against a report taken from the same
    // installed key.
    script_methods::getkeyinfo(page);

    ASSERT_EQ(page.scripts().size(), 1u);
    const std::string report = Report();
    EXPECT_EQ(TextReceivedByPage(page.scripts()[0]), report);
    // This message is what the log receives when evaluating the callback fails, as the last test
    // shows.
    EXPECT_EQ(LogText().find("执行JS回调失败"), std::string::npos);
  }
  // The last report comes from the large recipe and exceeds 20480 bytes, so the page path is
  // tested beyond that length.
  EXPECT_GT(Report().size(), 20480u);
}

TEST_F(CertificateReportTest, TheBridgeAsksTheDriversItIsNamed) {
  Install("hb", KeyWith("HB-0001", MakeDerCertificate(CertificateRecipe{})));
  const auto result = testing::RunBridge({testing::MethodRequest("getkeyinfo")},
                                         {"--no-load", "--skf-driver", "hb=" + LibraryOf("hb")});
  ASSERT_EQ(result.Callbacks().size(), 1u) << result.diagnostics;
  // value_or("") turns a missing callback into a parse failure instead of a crash.
  const Json::Value report = ParseJson(TextReceivedByPage(result.Callbacks()[0]).value_or(""));
  EXPECT_EQ(report["name"], "hb");
  EXPECT_EQ(report["ukeysn"], "HB-0001");
}

// No driver is installed here, so the page receives the empty report.
TEST_F(CertificateReportTest, AFailedEvaluationOfTheReportIsLogged) {
  testing::RecordingPage page;
  page.evaluations_succeed = false;
  script_methods::getkeyinfo(page);
  ASSERT_EQ(page.scripts().size(), 1u);
  EXPECT_EQ(TextReceivedByPage(page.scripts()[0]), kEmptyReport);
  const std::string log = LogText();
  // The failure message must be the last thing written to the log.
  EXPECT_EQ(log.substr(log.size() - std::string("执行JS回调失败").size()), "执行JS回调失败");
}

}  // namespace
}  // namespace tarnivel
