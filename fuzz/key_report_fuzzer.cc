// The certificate report of "getkeyinfo" over a driver that a fuzz input plays (see
// drivers/scripted_skf_driver.cc for the script's layout; the first byte of the input picks how
// many of the known drivers answer, all through that one library). Whatever the key and driver
// do, the report reaches the page as a set_keyinfo('...') script that parses and carries JSON
// with the report's members, and every handle the driver gave out is closed exactly once by the
// time the bindings are gone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support/page_session.h"
#include "fuzz/support/sandbox.h"
#include "fuzz/support/script_engine.h"
#include "ukey/certificate_report.h"
#include "ukey/native_library.h"
#include "ukey/skf_provider.h"

namespace fuzzing = tarnivel::fuzzing;
using namespace tarnivel;

namespace {

// The same library the bindings load; it stays loaded for the run, as they leave it.
struct ScriptedDriver {
  NativeLibrary library = NativeLibrary::Open(TARNIVEL_FUZZ_SKF_DRIVER);
  void (*play)(const std::uint8_t*, std::size_t) =
      library.Symbol<void (*)(const std::uint8_t*, std::size_t)>("ScriptedSkf_Play");
  void (*account)(int*, int*) = library.Symbol<void (*)(int*, int*)>("ScriptedSkf_Account");

  ScriptedDriver() {
    if (play == nullptr || account == nullptr) std::abort();
    library.KeepLoaded();
  }
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void CheckReport(fuzzing::ScriptEngine& engine, const std::string& script) {
  fuzzing::RequireParses(engine, script);
  const std::optional<std::string> members = engine.EvaluateToString(
      "(function(){ let r; function set_keyinfo(t) { r = JSON.parse(t); } " + script +
      "; return ['sn','ukeysn','certIsu','certSub','certstart','certend','name']"
      ".map(m => typeof r[m]).join(); })()");
  if (members != "string,string,string,string,string,string,string") {
    Fail("the page cannot read the report: " + script);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScriptedDriver driver;
  static fuzzing::PageSession session;
  static fuzzing::ScriptEngine engine;
  if (size == 0) return 0;
  const fuzzing::FreshHome home;

  std::vector<SkfDriver> table;
  for (const char* code : {"ft", "wq", "hb"}) {
    if (table.size() <= data[0] % 3) table.push_back({code, TARNIVEL_FUZZ_SKF_DRIVER});
  }
  SetSkfDriverTable(table);
  driver.play(data + 1, size - 1);

  script_methods::getkeyinfo(session.controller());
  const std::vector<std::string> scripts = session.TakeScripts();
  if (scripts.size() != 1) Fail("getkeyinfo did not send exactly one report");
  CheckReport(engine, scripts.front());

  DisposeSkfProviders(SkfDisposal::kDestroyOnly);
  int open = 0;
  int bad_closes = 0;
  driver.account(&open, &bad_closes);
  if (open != 0) Fail(std::to_string(open) + " handles left open");
  if (bad_closes != 0) Fail(std::to_string(bad_closes) + " closes of handles that were not open");
  return 0;
}
