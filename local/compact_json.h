// The compact JSON text of the records handed to the page (collection records, certificate
// report).
#pragma once

#include <json/value.h>

#include <string>

namespace tarnivel {

// One line, members in ascending byte order of their names, no blanks, no final line feed.
// Strings keep their UTF-8 bytes; quote, backslash and control characters are escaped, the
// latter as \b \f \n \r \t or \u with four upper-case hex digits.
std::string CompactRecordText(const Json::Value& record);

}  // namespace tarnivel
