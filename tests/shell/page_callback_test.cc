/*
 * Checks how native text becomes a page callback script. Text is escaped so it survives inside
 * single- or double-quoted script strings, the %s, %@ and %d placeholders are filled in order, and
 * invalid UTF-8 bytes are replaced. The escaping is proved by a round trip: each formatted script
 * runs through TextReceivedByPage, and the test compares what the page's received function got
 * with the original text.
 */
#include "shell/page_callback.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/page_script.h"

namespace tarnivel {
namespace {

using namespace std::string_literals;

// Fixes the name of the page function that every test script calls.
std::optional<std::string> TextReceivedByPage(const std::string& script) {
  return testing::TextReceivedByPage(script, "received");
}

TEST(PageCallbackEscaping, QuotedArgumentsReachThePageUnchanged) {
  const std::string texts[] = {
      "plain",
      "",
      "double \" and single ' quotes",
      "back\\slash and \\\" pair",
      "line\nbreak\rand\r\ncrlf",
      "separators \xE2\x80\xA8 and \xE2\x80\xA9",
      "control \x01\x1F\x7F bytes and NUL \0 inside"s,
      "</script><script>alert(1)</script>",
      "中文 繁體 ✓",
  };
  for (const std::string& text : texts) {
    // Each text goes through a double-quoted %s and a single-quoted %@, so the escaping must hold
    // inside both quote kinds.
    for (const char* format : {"received(\"%s\")", "received('%@')"}) {
      const std::string script = FormatPageCallback(format, {EscapeForScriptString(text)});
      EXPECT_EQ(TextReceivedByPage(script), text) << script;
    }
  }
}

TEST(PageCallbackEscaping, TextWithoutSpecialCharactersIsUnchanged) {
  EXPECT_EQ(EscapeForScriptString("12.0.0 abc_DEF-中文"), "12.0.0 abc_DEF-中文");
}

TEST(PageCallbackFormat, ReplacesPlaceholdersInOrderAndLeavesTheRest) {
  EXPECT_EQ(FormatPageCallback("setprogress('%@','%@','%d')", {"a", "b", "42"}),
            "setprogress('a','b','42')");
  EXPECT_EQ(FormatPageCallback("calldequeue()", {}), "calldequeue()");
  // A filled-in argument is not scanned again, and a % not followed by a placeholder letter stays
  // as it is.
  EXPECT_EQ(FormatPageCallback("x('%s', 100%)", {"%s"}), "x('%s', 100%)");
  // Placeholders beyond the number of arguments are left as they are.
  EXPECT_EQ(FormatPageCallback("x('%s','%s')", {"only"}), "x('only','%s')");
}

TEST(PageCallbackUtf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(ToValidUtf8("ok"), "ok");
  EXPECT_EQ(ToValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace tarnivel
