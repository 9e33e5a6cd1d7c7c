// The compact JSON of the certificate report, byte for byte as the page has always received it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tarnivel {

// A JSON string literal: quote, backslash, backspace, form feed, line feed, carriage return and
// tab as two-character escapes, other control characters as \u with four upper-case hex digits,
// every other byte (UTF-8 included) unchanged.
std::string QuoteJsonString(std::string_view text);

// One object on one line, members in ascending byte order of their names, no blanks.
std::string CompactJsonObject(const std::map<std::string, std::string>& members);

}  // namespace tarnivel
