/*
 * Builds a call's text step by step: the constructor opens the parenthesis, each argument puts a
 * comma before all but the first, and Script adds the closing parenthesis to a copy.
 */
#include "page/page_call.h"

#include "base/script_string.h"

namespace tarnivel {

PageCall::PageCall(std::string_view function) : script_(function) {
  script_ += '(';
}

void PageCall::Separate() {
  // For example, Code("1") then Quoted("a") on "f" gives f(1,'a').
  if (!first_) script_ += ',';
  first_ = false;
}

PageCall& PageCall::Enclosed(char quote, std::string_view text) {
  Separate();
  script_ += quote;
  script_ += EscapeForScriptString(text);
  script_ += quote;
  return *this;
}

PageCall& PageCall::Quoted(std::string_view text) {
  return Enclosed('\'', text);
}

PageCall& PageCall::DoubleQuoted(std::string_view text) {
  return Enclosed('"', text);
}

PageCall& PageCall::Code(std::string_view code) {
  Separate();
  script_ += code;
  return *this;
}

// The held text stays open, so Script may be called again and more arguments added afterwards.
std::string PageCall::Script() const {
  return script_ + ')';
}

}  // namespace tarnivel
