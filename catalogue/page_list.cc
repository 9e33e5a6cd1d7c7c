/*
 * Builds the page's JSON list of catalogue items text by text, each id and name written as an
 * escaped JSON string literal. The string stays a complete JSON value after every Add, so Json and
 * EscapedForScript can be read at any point.
 */
#include "catalogue/page_list.h"

#include <cstdio>

#include "shell/page_callback.h"

namespace tarnivel {

void AppendJsonString(std::string& out, const std::string& text) {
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

std::string JsonStringLiteral(const std::string& text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  AppendJsonString(literal, text);
  return literal;
}

void PageList::Add(const std::string& id, const std::string& name) {
  // Written in place: the list of a large catalogue is built item by item.
  if (json_ == "null") {
    json_ = "[";
  } else {
    // A non-empty list always ends in ']', so overwriting it with a comma reopens the array: [{a}]
    // becomes [{a}, and then {b}] is appended.
    json_.back() = ',';
  }
  json_ += "{\"id\":";
  AppendJsonString(json_, id);
  json_ += ",\"name\":";
  AppendJsonString(json_, name);
  json_ += "}]";
}

const std::string& PageList::Json() const {
  return json_;
}

std::string PageList::EscapedForScript() const {
  return EscapeForScriptString(json_);
}

}  // namespace tarnivel
