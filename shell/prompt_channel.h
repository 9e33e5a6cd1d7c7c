// The synchronous half of the bridge: the page's prompt() calls, answered with one text or none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

class ViewController;

// Splits a prompt's default text at every "%"; a missing or empty text is one empty part.
std::vector<std::string> SplitPromptArguments(const std::optional<std::string>& default_text);

// Runs the request named by `prompt` and returns its answer; no value for unknown requests.
std::optional<std::string> DispatchPrompt(ViewController& vc,
                                          const std::optional<std::string>& prompt,
                                          const std::optional<std::string>& default_text);

// The request names in the order they are tested.
std::vector<std::string_view> PromptNames();

}  // namespace tarnivel
