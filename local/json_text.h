// Reading JSON text that comes from outside: a bridge request line, a script message body.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace tarnivel {

// Parses one JSON document (comments are not kept). False, with the reader's reason in *errors
// when asked for, for text that is not JSON, and also for text jsoncpp refuses by throwing, such as
// arrays or objects nested deeper than its stack limit: outside text must never end the process.
bool ParseJsonText(std::string_view text, Json::Value& value, std::string* errors = nullptr);

}  // namespace tarnivel
