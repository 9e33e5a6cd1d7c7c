// The text of one page callback: a call of one of the page's functions. Every quoted argument is
// escaped as JavaScript string content here, so that the page receives exactly the text given;
// unquoted arguments (numbers, JSON) are written as they stand.
#pragma once

#include <string>
#include <string_view>

namespace tarnivel {

class PageCall {
 public:
  explicit PageCall(std::string_view function);

  PageCall& Quoted(std::string_view text);        // 'text'
  PageCall& DoubleQuoted(std::string_view text);  // "text"
  PageCall& Code(std::string_view code);          // as it stands: a number, JSON, an expression

  // "function(argument,...)"
  std::string Script() const;

 private:
  void Separate();
  PageCall& Enclosed(char quote, std::string_view text);

  std::string script_;
  bool first_ = true;
};

}  // namespace tarnivel
