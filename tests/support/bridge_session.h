// Runs the real tarnivel-bridge executable on a list of request lines and collects its events.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace tarnivel::testing {

struct BridgeResult {
  int exit_status = -1;
  std::vector<Json::Value> events;
  std::string diagnostics;  // standard error

  // The texts of the {"callback": ...} events, in order.
  std::vector<std::string> Callbacks() const;
  // The {"answer": ...} values, in order (null for no value).
  std::vector<Json::Value> Answers() const;
  // Events that have `member`.
  std::vector<Json::Value> EventsWith(const std::string& member) const;
};

// Starts tarnivel-bridge with `arguments`, writes `requests` to its standard input (one line
// each), closes it and waits for the exit. The environment is this process's own.
BridgeResult RunBridge(const std::vector<std::string>& requests,
                       const std::vector<std::string>& arguments = {"--no-load"});
// The same with the tarnivel-bridge at `executable` (an installed copy).
BridgeResult RunBridgeAt(const std::string& executable, const std::vector<std::string>& requests,
                         const std::vector<std::string>& arguments);

// Request lines.
std::string MessageRequest(const Json::Value& body);
std::string MethodRequest(const std::string& method_name);
std::string MethodRequest(const std::string& method_name, const std::string& params);
std::string MethodRequest(const std::string& method_name, const std::string& params,
                          const std::string& params1);
std::string PromptRequest(const std::string& prompt);
std::string PromptRequest(const std::string& prompt, const std::string& default_text);
std::string RunRequest(int milliseconds);

// Compact one-line JSON text.
std::string CompactJson(const Json::Value& value);

}  // namespace tarnivel::testing
