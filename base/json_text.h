// JSON text in and out: reading JSON that comes from outside (a bridge request line, a script
// message body) and writing the compact records handed to the page.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace tarnivel {

// Parses one JSON document (comments are not kept). False, with the reader's reason in *errors
// when asked for, for text that is not JSON, and also for text jsoncpp refuses by throwing, such as
// arrays or objects nested deeper than its stack limit: outside text must never end the process.
bool ParseJsonText(std::string_view text, Json::Value& value, std::string* errors = nullptr);

// Appends `text` as a JSON string literal, quotes included. Quote and backslash are escaped,
// control characters as \b \f \n \r \t or \u with four upper-case hex digits; every other byte
// (UTF-8 included) is kept as it is.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonStringLiteral(std::string_view text);

// One line, members in ascending byte order of their names, no blanks, no final line feed;
// strings written as AppendJsonString writes them.
std::string CompactJsonText(const Json::Value& value);

}  // namespace tarnivel
