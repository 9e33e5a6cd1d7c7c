// The asynchronous half of the bridge: script messages posted to JKEventHandler.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

class ViewController;

inline constexpr std::string_view kScriptMessageHandlerName = "JKEventHandler";

// Runs the method named by the message to completion; anything unrecognised is ignored.
void DispatchScriptMessage(ViewController& vc, const std::string& handler_name,
                           const Json::Value& body);

// The method names in the order they are tested.
std::vector<std::string_view> ScriptMethodNames();

}  // namespace tarnivel
