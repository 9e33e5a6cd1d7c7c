/*
 * Tests PageCall, which builds the script text of a call to a named page function. The first test
 * runs each awkward text through Quoted and DoubleQuoted and checks that the page's "received"
 * function gets the text back byte for byte. The second test fixes the exact script strings that
 * the builder must keep producing.
 */
#include "page/page_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/page_script.h"

namespace tarnivel {
namespace {

using namespace std::string_literals;

// Runs the script in a test page and returns what the page function named "received" was given, or
// nothing if it was never called.
std::optional<std::string> TextReceivedByPage(const std::string& script) {
  return testing::TextReceivedByPage(script, "received");
}

TEST(PageCall, QuotedArgumentsReachThePageUnchanged) {
  // The s suffix on the control-byte entry makes it a std::string, so the text keeps everything
  // after the embedded NUL instead of stopping at it.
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
    for (const std::string& script : {PageCall("received").Quoted(text).Script(),
                                      PageCall("received").DoubleQuoted(text).Script()}) {
      EXPECT_EQ(TextReceivedByPage(script), text) << script;
    }
  }
}

TEST(PageCall, WritesTheCallsOfThePageAsTheyAlwaysWere) {
  EXPECT_EQ(PageCall("setprogress").Quoted("a").Quoted("b").Quoted("42").Script(),
            "setprogress('a','b','42')");
  EXPECT_EQ(PageCall("set_sys").DoubleQuoted("ctl").DoubleQuoted("1").Script(),
            "set_sys(\"ctl\",\"1\")");
  // Code puts its text in unquoted, while Quoted escapes the apostrophe with a backslash, as
  // "it\\'s" shows.
  EXPECT_EQ(PageCall("setkeyinfo").Code("3").Quoted("name").Quoted("it's").Script(),
            "setkeyinfo(3,'name','it\\'s')");
  EXPECT_EQ(PageCall("UpdateSettings_Now").Code("{\"a\":\"b\"}").Script(),
            "UpdateSettings_Now({\"a\":\"b\"})");
  EXPECT_EQ(PageCall("calldequeue").Script(), "calldequeue()");
}

}  // namespace
}  // namespace tarnivel
