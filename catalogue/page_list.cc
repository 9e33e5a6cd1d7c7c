#include "catalogue/page_list.h"

#include <cstdio>

#include "shell/page_callback.h"

namespace tarnivel {

std::string JsonStringLiteral(const std::string& text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) {
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\b': literal += "\\b"; break;
      case '\f': literal += "\\f"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned char>(c));
          literal += code;
        } else {
          literal += c;
        }
    }
  }
  literal += '"';
  return literal;
}

void PageList::Add(const std::string& id, const std::string& name) {
  std::string entry = "{\"id\":" + JsonStringLiteral(id) + ",\"name\":" + JsonStringLiteral(name) +
                      "}";
  if (json_ == "null") {
    json_ = "[" + entry + "]";
  } else {
    json_.insert(json_.size() - 1, "," + entry);
  }
}

const std::string& PageList::Json() const { return json_; }

std::string PageList::EscapedForScript() const { return EscapeForScriptString(json_); }

}  // namespace tarnivel
