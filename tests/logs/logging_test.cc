/*
 * Checks three logs. The application log appends each entry as raw bytes. The page log, written by
 * script_methods::log, replaces a file in the user's documents folder and opens it in the text
 * editor through the Desktop it is given. The script logs are the .sh files under ScriptLogFolder:
 * prompt_requests::getjslog joins them in path order and answers them base64-encoded. TempHome
 * gives each test its own home, so every path starts empty.
 */
#include "logs/logging.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "base/glib_handles.h"
#include "platform/desktop.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

// Records each open request with a prefix naming its kind, so a test can compare what was opened
// and in what order.
class RecordingDesktop final : public platform::Desktop {
 public:
  explicit RecordingDesktop(std::vector<std::string>& opened) : opened_(opened) {}
  void OpenUri(const std::string& uri) override { opened_.push_back("uri:" + uri); }
  void OpenFile(const std::string& path) override { opened_.push_back("file:" + path); }
  void OpenInTextEditor(const std::string& path) override { opened_.push_back("edit:" + path); }

 private:
  std::vector<std::string>& opened_;
};

class Logging : public ::testing::Test {
 protected:
  std::string ScriptLog(const std::string& relative) { return ScriptLogFolder() + relative; }

  testing::TempHome home_;
  std::vector<std::string> opened_;
  // Declared after opened_, so the reference it keeps points to a vector that is already built.
  RecordingDesktop desktop_{opened_};
};

TEST_F(Logging, EntriesAreAppendedAsRawBytes) {
  EXPECT_FALSE(testing::FileExists(ApplicationLogPath()));
  Log_Write("first");
  EXPECT_EQ(Log_Write_SKF("second\r\n"), 0);
  Log_Write("third");
  EXPECT_EQ(testing::ReadFile(ApplicationLogPath()), "firstsecond\r\nthird");
}

TEST_F(Logging, PageLogReplacesTheDocumentsFileAndOpensIt) {
  // An empty text writes no file and opens nothing.
  script_methods::log(desktop_, "");
  EXPECT_FALSE(testing::FileExists(PageLogPath()));
  EXPECT_TRUE(opened_.empty());

  script_methods::log(desktop_, "a much longer first text");
  // This text is shorter than the first one, so reading back only "短" shows the file is replaced,
  // not overwritten in place.
  script_methods::log(desktop_, "短");
  EXPECT_EQ(PageLogPath(), home_.home() + "/Documents/velmorantLog.txt");
  EXPECT_EQ(testing::ReadFile(PageLogPath()), "短");
  EXPECT_EQ(opened_, (std::vector<std::string>{"edit:" + PageLogPath(), "edit:" + PageLogPath()}));
}

TEST_F(Logging, PageLogFollowsTheUserDocumentsFolder) {
  // $HOME in XDG_DOCUMENTS_DIR is expanded, and lines starting with # are skipped.
  testing::WriteFile(home_.root() + "/config/user-dirs.dirs",
                     "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  script_methods::log(desktop_, "text");
  EXPECT_EQ(testing::ReadFile(home_.home() + "/Dokumente/velmorantLog.txt"), "text");
}

TEST_F(Logging, ScriptLogsWithoutFolderAnswerNothing) {
  EXPECT_EQ(prompt_requests::getjslog(), std::nullopt);
}

TEST_F(Logging, ScriptLogsAreJoinedInPathOrderAndEncoded) {
  testing::WriteFile(ScriptLog("b.sh"), "second;");
  testing::WriteFile(ScriptLog("a.sh"), "first;");
  testing::WriteFile(ScriptLog("sub/c.sh"), "third");
  // Only a lowercase .sh extension counts, and a file named just ".sh" has none. binary.sh is
  // dropped because it is not valid UTF-8.
  testing::WriteFile(ScriptLog("upper.SH"), "not collected");
  testing::WriteFile(ScriptLog("notes.txt"), "not collected");
  testing::WriteFile(ScriptLog(".sh"), "hidden, no extension");
  testing::WriteFile(ScriptLog("binary.sh"), std::string("\xFF\xFE bad utf-8", 13));

  std::optional<std::string> answer = prompt_requests::getjslog();
  ASSERT_TRUE(answer.has_value());
  gsize length = 0;
  const std::unique_ptr<guchar, GFreeDeleter> decoded(g_base64_decode(answer->c_str(), &length));
  // The path order a.sh, b.sh, sub/c.sh gives this joined text.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded.get()), length), "first;second;third");
}

TEST_F(Logging, ScriptLogsThatAreAllEmptyAnswerEmptyText) {
  testing::WriteFile(ScriptLog("a.sh"), "");
  testing::WriteFile(ScriptLog("deep/er/b.sh"), "");
  // All-empty logs answer an empty text, not nullopt.
  EXPECT_EQ(prompt_requests::getjslog(), std::string());
}

TEST_F(Logging, AScriptLogHoldingNulIsTextLikeAnyOther) {
  // The length 15 keeps the NUL byte: 6 bytes for "before", plus 1 for the NUL, 5 for "after" and
  // 3 for the last character.
  const std::string text("before\0after\xE4\xB8\xAD", 15);
  testing::WriteFile(ScriptLog("only.sh"), text);
  const std::optional<std::string> answer = prompt_requests::getjslog();
  ASSERT_TRUE(answer.has_value());
  gsize length = 0;
  const GCharPtr decoded(reinterpret_cast<gchar*>(g_base64_decode(answer->c_str(), &length)));
  EXPECT_EQ(std::string(decoded.get(), length), text);
}

TEST_F(Logging, UnreadableScriptLogsAloneAnswerNothing) {
  testing::WriteFile(ScriptLog("bad.sh"), "\xC3\x28");
  // An unreadable file on its own answers nothing, unlike empty files.
  EXPECT_EQ(prompt_requests::getjslog(), std::nullopt);
}

TEST(ReplaceAllDistinct, NeverSearchesTheReplacementAgain) {
  const struct {
    std::string text, pattern, replacement, expected;
  } cases[] = {
      {"a\"b\"", "\"", "\\\"", "a\\\"b\\\""},
      {"no pattern", "\"", "\\\"", "no pattern"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abab", "ab", "", ""},
      {"", "x", "y", ""},
  };
  for (auto c : cases) {
    EXPECT_EQ(replace_all_distinct(c.text, c.pattern, c.replacement), c.expected);
  }
}

}  // namespace
}  // namespace tarnivel
