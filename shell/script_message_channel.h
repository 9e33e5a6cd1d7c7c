// The asynchronous half of the bridge: script messages posted to JKEventHandler.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnivel {

class ViewController;

inline constexpr std::string_view kScriptMessageHandlerName = "JKEventHandler";

// The parameters of one message (an object body), read only by the methods that use them. A
// parameter that is missing, null or not text reads as empty text.
class ScriptMessageParams {
 public:
  explicit ScriptMessageParams(const Json::Value& body) : body_(body) {}

  std::string params() const;
  std::string params1() const;
  // The repair methods' type tag: "0" when params1 is missing or null.
  std::string params1_or_zero() const;

 private:
  std::string TextMember(std::string_view name) const;
  const Json::Value& body_;
};

// Runs the method named by the message to completion; anything unrecognised is ignored.
void DispatchScriptMessage(ViewController& vc, const std::string& handler_name,
                           const Json::Value& body);

// The method names in the order they are tested.
std::vector<std::string_view> ScriptMethodNames();

}  // namespace tarnivel
