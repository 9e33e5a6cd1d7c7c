/*
 * Tests the .desktop entries that turn autostart on and off. setautostart adds an entry only for
 * the exact parameter "1", and any other parameter removes the entries whose Exec names the
 * current executable. The Exec text must turn back into the same path through
 * ProgramOfDesktopExec. The fixture gives each test its own temporary home and a real executable
 * there, and it registers that file as the application path. The tests then compare folder
 * listings against the entries that path should own.
 */
#include "settings/auto_start.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/glib_handles.h"
#include "base/paths.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

class AutoStartEntries : public ::testing::Test {
 protected:
  // Each test gets its own executable inside its own temporary home, so entries from one test
  // never name another test's program.
  AutoStartEntries() { UseProgram(home_.root() + "/bin/tarnivel"); }
  // The path points into a home that is about to be deleted, so it is cleared before the next test
  // in the same binary runs.
  ~AutoStartEntries() override { paths::SetApplicationPath(""); }

  // Makes an executable file at `path` and makes it the assistant's executable.
  void UseProgram(const std::string& path) {
    testing::WriteFile(path, "#!/bin/sh\n");
    // Mode 0755 lets the owner write the file and lets anyone read and run it.
    chmod(path.c_str(), 0755);
    paths::SetApplicationPath(path);
  }

  // A missing autostart folder sets `error` rather than throwing, and the list then comes back
  // empty. Sorting keeps comparisons independent of directory order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(AutoStartDir(), error)) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempHome home_;
};

// The second add keeps the first entry and writes a "-1" copy. In the sorted list
// "tarnivel-1.desktop" comes first because '-' (0x2D) sorts before '.' (0x2E).
TEST_F(AutoStartEntries, AddingTwiceGivesTwoEntriesAndRemovingTakesBoth) {
  script_methods::setautostart("1");
  script_methods::setautostart("1");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"tarnivel-1.desktop", "tarnivel.desktop"}));

  // A copy of the assistant elsewhere, another program and a broken entry stay.
  const std::string other_copy = home_.root() + "/elsewhere/tarnivel";
  testing::WriteFile(AutoStartDir() + "/copy.desktop",
                     "[Desktop Entry]\nType=Application\nName=T\nExec=" + other_copy + "\n");
  testing::WriteFile(AutoStartDir() + "/editor.desktop",
                     "[Desktop Entry]\nType=Application\nName=E\nExec=/usr/bin/editor %F\n");
  testing::WriteFile(AutoStartDir() + "/broken.desktop", "\xFF not a key file [[[");

  // Each pass first adds one entry. The expected list shows that "0", an empty string, "true" and
  // " 1" with a leading space all remove it, while the copy at another path, the foreign program
  // and the unparsable file are left alone.
  for (const char* params : {"0", "", "true", " 1"}) {
    script_methods::setautostart("1");
    script_methods::setautostart(params);
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"broken.desktop", "copy.desktop", "editor.desktop"}))
        << params;
  }
}

// With no entry and possibly no folder at all, removal still finishes and leaves nothing behind.
TEST_F(AutoStartEntries, RemovingWithoutEntriesChangesNothing) {
  deleteAutoStart();
  EXPECT_TRUE(Entries().empty());
}

TEST_F(AutoStartEntries, AwkwardPathsRoundTripThroughExec) {
  const std::string base = home_.root() + "/apps/";
  // These names cover shell and desktop-entry specials: quotes, '%', '$', backticks, backslashes,
  // tab, a leading space and a newline.
  for (const std::string name :
       {"plain", "with space", "it's", "say \"hi\"", "100%done", "$HOME", "back`tick`",
        "back\\slash", "tab\there", " leading space", "new\nline"}) {
    const std::string program = base + name + "/tarnivel";
    UseProgram(program);
    AutoStart();
    const std::string entry = AutoStartDir() + "/tarnivel.desktop";
    const GKeyFilePtr key_file(g_key_file_new());
    // g_key_file_get_string undoes key-file escapes such as \n, \t, \s and \\.
    // ProgramOfDesktopExec therefore sees Exec exactly as a desktop launcher would.
    ASSERT_TRUE(g_key_file_load_from_file(key_file.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr));
    const GCharPtr exec(g_key_file_get_string(key_file.get(), "Desktop Entry", "Exec", nullptr));
    EXPECT_EQ(ProgramOfDesktopExec(exec.get()), program) << name << "\n"
                                                         << testing::ReadFile(entry);
    // Removal must recognise the entry for the awkward path too, or the emptiness check below
    // fails for that name.
    deleteAutoStart();
    EXPECT_TRUE(Entries().empty()) << name;
  }
}

TEST(DesktopExec, QuotesOnlyWhatNeedsQuoting) {
  EXPECT_EQ(DesktopExecFor("/usr/bin/tarnivel"), "/usr/bin/tarnivel");
  EXPECT_EQ(DesktopExecFor("/opt/a b/t"), "\"/opt/a b/t\"");
  // Traced: /opt/$x"y`\/t becomes "/opt/\$x\"y\`\\/t", with one backslash added before each of the
  // four special characters.
  EXPECT_EQ(DesktopExecFor("/opt/$x\"y`\\/t"), "\"/opt/\\$x\\\"y\\`\\\\/t\"");
  EXPECT_EQ(DesktopExecFor("/opt/50%/t"), "/opt/50%%/t");
  EXPECT_EQ(ProgramOfDesktopExec("\"/opt/a b/t\" --flag"), "/opt/a b/t");
  EXPECT_EQ(ProgramOfDesktopExec("\"unterminated"), std::nullopt);
}

}  // namespace
}  // namespace tarnivel
