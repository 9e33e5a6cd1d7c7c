// Running page callbacks in a real JavaScript engine (JavaScriptCore, headless) to see exactly
// what the page receives.
#pragma once

#include <optional>
#include <string>

namespace tarnivel::testing {

// Evaluates `script` in a fresh context where the function `function_name` keeps its first
// argument, and returns that argument exactly (NUL characters included). Nothing when the script
// throws or does not pass a text.
std::optional<std::string> TextReceivedByPage(const std::string& script,
                                              const std::string& function_name);

}  // namespace tarnivel::testing
