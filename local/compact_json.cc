#include "local/compact_json.h"

#include <json/writer.h>

#include <cctype>

namespace tarnivel {
namespace {

// jsoncpp writes the hex digits of \u escapes in lower case; the records always had them in
// upper case. Outside strings the writer emits no backslash, and inside one every backslash
// opens an escape, so a single pass finds them all.
void UpperCaseUnicodeEscapes(std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u') {
      for (size_t j = i + 2; j < i + 6 && j < text.size(); ++j) {
        text[j] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[j])));
      }
    }
    ++i;  // skip the escaped character, which may itself be a backslash
  }
}

}  // namespace

std::string CompactRecordText(const Json::Value& record) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // FastWriter would escape every non-ASCII character and end with a line feed that had to be
  // dropped; this writer keeps UTF-8 and ends with the closing brace.
  std::string text = Json::writeString(builder, record);
  UpperCaseUnicodeEscapes(text);
  return text;
}

}  // namespace tarnivel
