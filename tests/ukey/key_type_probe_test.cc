/*
 * Tests GetKey, which asks three libraries in the resources folder, in a fixed order, through
 * their GetKeyType and returns a key family or -1. The fake probe answers from a ".answer" file
 * and records each call in ".calls", which shows how far probing went. The cases show that a
 * library counts as answering when its value is 0 or 1. The family follows from the library's
 * position: the first gives 2, the second 0, the third 1. m_hDL is left on the answering library,
 * or null.
 */
#include "ukey/key_type_probe.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/paths.h"
#include "tests/support/bridge_session.h"
#include "tests/support/dl_handle.h"
#include "tests/support/temp_home.h"
#include "tests/ukey/ukey_test_support.h"

namespace tarnivel {
namespace {

using testing::CopyLibrary;
using testing::ReadFile;
using testing::WriteFile;

// The probe libraries in probing order.
constexpr std::array<const char*, 3> kProbeFiles = {
    "/libHDZBUkeyAPI.so", "/libDORV_FT_InterPass3000.so", "/libWDDORV.so"};

// What stands at one probe library's place in the resources folder.
struct Probe {
  // kNotASharedObject starts like an ELF file but cannot be loaded. kWithoutGetKeyType is the SKF
  // test driver, which loads but has no GetKeyType.
  enum Kind { kAbsent, kAnswers, kNotASharedObject, kWithoutGetKeyType } kind = kAbsent;
  std::string answer;  // for kAnswers: what GetKeyType returns
};
Probe Absent() {
  return {Probe::kAbsent, ""};
}
Probe Answers(const std::string& value) {
  return {Probe::kAnswers, value};
}

void InstallProbe(const std::string& path, const Probe& probe) {
  switch (probe.kind) {
    case Probe::kAbsent:
      break;
    case Probe::kAnswers:
      CopyLibrary(testing::TestKeyProbeLibrary(), path);
      WriteFile(path + ".answer", probe.answer);
      break;
    case Probe::kNotASharedObject:
      WriteFile(path,
                "\x7F"
                "ELF but not really");
      break;
    case Probe::kWithoutGetKeyType:
      CopyLibrary(testing::TestSkfDriverLibrary(), path);
      break;
  }
}

// RTLD_NOLOAD returns the library only if it is already mapped, without loading it. The holder
// drops the extra reference, and the pointer is only compared with m_hDL.
void* LoadedHandle(const std::string& path) {
  const testing::DlHandlePtr handle(dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD));
  return handle.get();
}

class KeyTypeProbeTest : public ::testing::Test {
 protected:
  // Points the resources folder at this test's folder for ProbePath. The table test sets its own
  // folder per case.
  void SetUp() override { paths::SetResourcesDir(resources_.path()); }

  std::string ProbePath(std::size_t index) const { return resources_.path() + kProbeFiles[index]; }
  bool WasAsked(std::size_t index) const { return !ReadFile(ProbePath(index) + ".calls").empty(); }
  const std::string& resources() const { return resources_.path(); }

 private:
  testing::TempDir resources_;
};

TEST_F(KeyTypeProbeTest, TheFirstLibraryInOrderThatReportsAKeyGivesTheFamily) {
  struct Case {
    const char* name;
    std::array<Probe, 3> probes;
    int family;
    std::array<bool, 3> asked;
  };
  const Case cases[] = {
      {"no library", {Absent(), Absent(), Absent()}, -1, {false, false, false}},
      {"only the third answers", {Absent(), Absent(), Answers("1")}, 1, {false, false, true}},
      {"first says 2, second answers 0",
       {Answers("2"), Answers("0"), Answers("1")},
       0,
       {true, true, false}},
      {"first answers", {Answers("1"), Answers("0"), Answers("0")}, 2, {true, false, false}},
      {"none below 2", {Answers("2"), Answers("0xFFFFFFFF"), Answers("7")}, -1, {true, true, true}},
      {"unloadable and symbol-less libraries are passed over",
       {Probe{Probe::kNotASharedObject, ""}, Probe{Probe::kWithoutGetKeyType, ""}, Answers("0")},
       1,
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case gives new paths, so libraries that stayed loaded in earlier cases
    // cannot answer in later ones.
    testing::TempDir resources;
    paths::SetResourcesDir(resources.path());
    for (std::size_t i = 0; i < 3; ++i)
      InstallProbe(resources.path() + kProbeFiles[i], c.probes[i]);

    EXPECT_EQ(GetKey(), c.family);
    for (std::size_t i = 0; i < 3; ++i) {
      // The unloadable and symbol-less libraries are never asked, since neither can write a .calls
      // file.
      EXPECT_EQ(!ReadFile(resources.path() + kProbeFiles[i] + ".calls").empty(), c.asked[i]) << i;
    }
    if (c.family == -1) {
      EXPECT_EQ(m_hDL, nullptr);
    } else {
      // Maps the family back to the library that gave it: 2 to the first, 0 to the second, 1 to
      // the third.
      const std::size_t answered = c.family == 2 ? 0 : c.family == 0 ? 1 : 2;
      EXPECT_EQ(m_hDL, LoadedHandle(resources.path() + kProbeFiles[answered]));
    }
  }
}

TEST_F(KeyTypeProbeTest, EveryRequestProbesAgain) {
  InstallProbe(ProbePath(0), Answers("5"));
  InstallProbe(ProbePath(2), Answers("0"));
  // The first answers 5, which does not count, and the third answers 0, so the family is 1.
  EXPECT_EQ(GetKey(), 1);

  // The answer is read on every GetKeyType call, so rewriting it changes the next probe's result.
  WriteFile(ProbePath(0) + ".answer", "0");  // a key of the first family is plugged in
  EXPECT_EQ(GetKey(), 2);

  WriteFile(ProbePath(0) + ".answer", "9");
  WriteFile(ProbePath(2) + ".answer", "9");  // and pulled out again
  EXPECT_EQ(GetKey(), -1);
  EXPECT_EQ(m_hDL, nullptr);
  // Libraries that did not answer stay loaded.
  EXPECT_NE(LoadedHandle(ProbePath(0)), nullptr);
}

TEST_F(KeyTypeProbeTest, CheckKeytypeSendsTheFamilyToThePage) {
  testing::TempHome home;
  InstallProbe(ProbePath(1), Answers("1"));
  const auto result = testing::RunBridge(
      {testing::MethodRequest("check_keytype"), testing::MethodRequest("check_keytype", "x")},
      {"--no-load", "--resources", resources()});
  // The second library answers, so the family is 0, passed to set_key as a quoted string. An extra
  // request argument changes nothing.
  EXPECT_EQ(result.Callbacks(), (std::vector<std::string>{"set_key(\"0\")", "set_key(\"0\")"}));

  testing::TempDir empty;
  const auto nothing = testing::RunBridge({testing::MethodRequest("check_keytype")},
                                          {"--no-load", "--resources", empty.path()});
  EXPECT_EQ(nothing.Callbacks(), (std::vector<std::string>{"set_key(\"-1\")"}));
}

}  // namespace
}  // namespace tarnivel
