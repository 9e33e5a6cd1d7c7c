// Key certificates as a driver may export them: DER, PEM or anything else. A decoded certificate
// gives its subject and issuer texts, serial number and validity; the report built from them is
// JSON that the page's JSON.parse reads back member by member, inside a callback that parses.
#include <json/value.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_text.h"
#include "base/script_string.h"
#include "fuzz/support/input_lines.h"
#include "fuzz/support/page_session.h"
#include "fuzz/support/script_engine.h"
#include "page/page_call.h"
#include "ukey/certificate_fields.h"

namespace fuzzing = tarnivel::fuzzing;
using namespace tarnivel;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

std::string DescribeName(const X509_NAME* name) {
  return NameText(_subject_as_map(name));
}

// The report as getkeyinfo hands it to the page, and what the page reads back from it.
void CheckReportInPage(fuzzing::ScriptEngine& engine, const Json::Value& report) {
  const std::string json = CompactJsonText(report);
  const std::string script = ToValidUtf8(tarnivel::PageCall("set_keyinfo").Quoted(json).Script());
  fuzzing::RequireParses(engine, script);
  for (const std::string& member : report.getMemberNames()) {
    const std::string text = report[member].asString();
    const std::optional<std::string> read_back = engine.EvaluateToString(
        "JSON.parse('" + EscapeForScriptString(ToValidUtf8(json)) + "')." + member);
    if (!read_back) Fail("the page cannot read the report", json);
    if (fuzzing::IsUtf8WithNul(text) && *read_back != text) {
      Fail(("the report changed " + member).c_str(), json);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::ScriptEngine engine;
  const X509Ptr certificate = DecodeCertificate(fuzzing::AsText(data, size));
  if (!certificate) return 0;

  Json::Value report(Json::objectValue);
  report["sn"] = serialNumber(certificate.get());
  report["certSub"] = DescribeName(X509_get_subject_name(certificate.get()));
  report["certIsu"] = DescribeName(X509_get_issuer_name(certificate.get()));
  report["certstart"] = notBefor(certificate.get());
  report["certend"] = notAfter(certificate.get());
  CheckReportInPage(engine, report);
  return 0;
}
