#pragma once

#include <map>
#include <string>

namespace tarnivel {

// A dictionary of texts, as the download orders and progress parameters are passed around.
using TextDictionary = std::map<std::string, std::string>;

}  // namespace tarnivel
