#include "shell/page_callback.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <json/reader.h>

#include <memory>
#include <optional>
#include <string>

namespace tarnivel {
namespace {

using namespace std::string_literals;

// Evaluates `script` in a fresh JavaScriptCore context where `received` stores its argument, and
// returns the text the page would have received (or nothing when the script did not run).
std::optional<std::string> TextReceivedByPage(const std::string& script) {
  JSCContext* context = jsc_context_new();
  g_object_unref(
      jsc_context_evaluate(context, "var got = null; function received(t) { got = t; }", -1));
  g_object_unref(jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size())));
  std::optional<std::string> text;
  if (jsc_context_get_exception(context) == nullptr) {
    // Read back through JSON so that NUL characters survive the trip out of the engine.
    JSCValue* json = jsc_context_evaluate(context, "typeof got === 'string' ? JSON.stringify(got) : ''", -1);
    char* serialised = jsc_value_to_string(json);
    std::string encoded(serialised);
    g_free(serialised);
    g_object_unref(json);
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!encoded.empty() &&
        reader->parse(encoded.data(), encoded.data() + encoded.size(), &value, nullptr)) {
      text = value.asString();
    }
  }
  g_object_unref(context);
  return text;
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
  EXPECT_EQ(FormatPageCallback("x('%s', 100%)", {"%s"}), "x('%s', 100%)");
  EXPECT_EQ(FormatPageCallback("x('%s','%s')", {"only"}), "x('only','%s')");
}

TEST(PageCallbackUtf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(ToValidUtf8("ok"), "ok");
  EXPECT_EQ(ToValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace tarnivel
