/*
 * Tests CompactJsonText. An object is written on one line with its keys sorted by byte value,
 * UTF-8 text is kept as it is, and only quotes, backslashes and control characters below 0x20 are
 * escaped.
 */
#include "base/json_text.h"

#include <gtest/gtest.h>

namespace tarnivel {
namespace {

using namespace std::string_literals;

TEST(CompactJsonText, WritesOneLineInByteOrderKeepingUtf8) {
  Json::Value record(Json::objectValue);
  record["sv"] = "";
  record["device_name"] = "\xE5\xBC\xA0\xE4\xB8\x89\xE7\x9A\x84 Mac";  // 张三的 Mac
  record["Zeta"] = "upper case sorts first";
  // Byte order decides the result. "Z" (0x5A) comes before "d" (0x64), and the key starting with
  // 0xC3 comes after every ASCII key.
  record["\xC3\xA9"] = "non-ASCII names sort last";
  EXPECT_EQ(CompactJsonText(record),
            "{\"Zeta\":\"upper case sorts first\","
            "\"device_name\":\"\xE5\xBC\xA0\xE4\xB8\x89\xE7\x9A\x84 Mac\",\"sv\":\"\","
            "\"\xC3\xA9\":\"non-ASCII names sort last\"}");
}

TEST(CompactJsonText, EscapesQuotesBackslashesAndControlCharacters) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"say \"hi\"", R"(say \"hi\")"},
      {"C:\\temp\\u00ab",
       R"(C:\\temp\\u00ab)"},  // a backslash and "u" in the text stay as they are
      {"tab\tline\ncr\r", R"(tab\tline\ncr\r)"},
      {"\b\f", R"(\b\f)"},
      {"separators \xE2\x80\xA8 stay", "separators \xE2\x80\xA8 stay"},
      {"\x01\x1f\x7f", R"(\u0001\u001F)"
                       "\x7f"},
      {"nul\0in"s, R"(nul\u0000in)"},
      {"slash / stays", "slash / stays"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Json::Value record(Json::objectValue);
    record["k"] = c.text;
    EXPECT_EQ(CompactJsonText(record), "{\"k\":\"" + c.written + "\"}");
  }
}

}  // namespace
}  // namespace tarnivel
