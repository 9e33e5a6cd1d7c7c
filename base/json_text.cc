/*
 * Reads and writes JSON text with jsoncpp. ParseJsonText wraps jsoncpp's reader so that a refusal
 * by exception becomes a false return with a null value. CompactJsonText walks a value through
 * AppendValue, which recurses into objects and arrays. All strings, member names included, go
 * through AppendJsonString, so every string is escaped the same way; JsonStringLiteral is the same
 * escaping returned as a new string.
 */
#include "base/json_text.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>

namespace tarnivel {
namespace {

// Recursion follows the value's nesting, one call per level.
void AppendValue(std::string& out, const Json::Value& value) {
  switch (value.type()) {
    case Json::objectValue: {
      out += '{';
      bool first = true;
      // getMemberNames is sorted by the names' bytes.
      for (const std::string& name : value.getMemberNames()) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, name);
        out += ':';
        AppendValue(out, value[name]);
      }
      out += '}';
      return;
    }
    case Json::arrayValue: {
      out += '[';
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        AppendValue(out, value[i]);
      }
      out += ']';
      return;
    }
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      // The begin and end pointers keep zero bytes inside the string, which a C-string view would
      // cut off.
      value.getString(&begin, &end);
      AppendJsonString(out, std::string_view(begin, static_cast<size_t>(end - begin)));
      return;
    }
    case Json::nullValue:
      out += "null";
      return;
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      return;
    case Json::intValue:
      // Signed and unsigned integers take their own cases so that the full 64-bit range is written
      // exactly.
      out += Json::valueToString(value.asLargestInt());
      return;
    case Json::uintValue:
      out += Json::valueToString(value.asLargestUInt());
      return;
    case Json::realValue:
      // The text form of doubles is jsoncpp's own.
      out += Json::valueToString(value.asDouble());
      return;
  }
}

}  // namespace

bool ParseJsonText(std::string_view text, Json::Value& value, std::string* errors) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &value, errors)) return true;
  } catch (const Json::Exception& refused) {
    if (errors != nullptr) *errors = refused.what();
  }
  // On failure the output is reset to null, so a caller never sees a partly filled value.
  value = Json::Value();
  return false;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned char>(c));
          out += code;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string JsonStringLiteral(std::string_view text) {
  std::string literal;
  // Room for the two quotes; escapes may still grow the string.
  literal.reserve(text.size() + 2);
  AppendJsonString(literal, text);
  return literal;
}

std::string CompactJsonText(const Json::Value& value) {
  std::string text;
  AppendValue(text, value);
  return text;
}

}  // namespace tarnivel
