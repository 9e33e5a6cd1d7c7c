// The page's list of catalogue items: [{"id":...,"name":...},...] or null.
#pragma once

#include <string>

namespace tarnivel {

class PageList {
 public:
  void Add(const std::string& id, const std::string& name);
  // Compact JSON: no whitespace, "id" before "name", UTF-8 kept as it is; "null" while empty.
  const std::string& Json() const;
  // The JSON escaped as script string content, so that it can stand between quotes in
  // AddCheckitem("...") and the page receives exactly the JSON text.
  std::string EscapedForScript() const;

 private:
  std::string json_ = "null";
};

// `text` as a JSON string literal, quotes included: quote, backslash and control characters
// escaped, every other byte unchanged.
std::string JsonStringLiteral(const std::string& text);

}  // namespace tarnivel
