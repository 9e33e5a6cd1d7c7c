/*
 * Starts the bridge as a child process with all three standard streams piped. It writes every
 * request line at once and parses each line the bridge writes as one JSON event, and BridgeResult
 * then picks events out by member. The request builders make the one-line JSON the bridge reads:
 * {"message": {...}} for method calls, {"prompt": ...} for prompts and {"run": ...}. Requests are
 * written compactly because the input is split at newlines, so a request must stay on one line.
 */
#include "tests/support/bridge_session.h"

#include <gio/gio.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "base/glib_handles.h"

namespace tarnivel::testing {
namespace {

// Any output line that is not JSON throws, which fails the calling test instead of dropping the
// event unnoticed.
Json::Value ParseEvent(const std::string& line) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) {
    throw std::runtime_error("bridge wrote a line that is not JSON: " + line);
  }
  return value;
}

}  // namespace

std::vector<std::string> BridgeResult::Callbacks() const {
  std::vector<std::string> scripts;
  for (const Json::Value& event : events) {
    if (event.isMember("callback")) scripts.push_back(event["callback"].asString());
  }
  return scripts;
}

std::vector<Json::Value> BridgeResult::Answers() const {
  std::vector<Json::Value> answers;
  for (const Json::Value& event : events) {
    if (event.isMember("answer")) answers.push_back(event["answer"]);
  }
  return answers;
}

// Keeps whole events, in output order, so tests can read the other members of each one.
std::vector<Json::Value> BridgeResult::EventsWith(const std::string& member) const {
  std::vector<Json::Value> found;
  for (const Json::Value& event : events) {
    if (event.isMember(member)) found.push_back(event);
  }
  return found;
}

BridgeResult RunBridge(const std::vector<std::string>& requests,
                       const std::vector<std::string>& arguments) {
  return RunBridgeAt(TARNIVEL_BRIDGE_PATH, requests, arguments);
}

BridgeResult RunBridgeAt(const std::string& executable, const std::vector<std::string>& requests,
                         const std::vector<std::string>& arguments) {
  // The executable path is argv[0], and nullptr ends the list for g_subprocess_newv. The c_str
  // pointers stay valid because arguments and executable outlive the call.
  std::vector<const gchar*> argv{executable.c_str()};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  GErrorPtr error;
  const GObjectPtr<GSubprocess> process(g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_PIPE),
      error.out()));
  // A failed start leaves process null and fills error, whose message goes into the exception.
  if (process == nullptr) {
    throw std::runtime_error(std::string("cannot start tarnivel-bridge: ") + error.message());
  }

  std::string input;
  // Each request ends with a newline, so the bridge gets exactly one line per request.
  for (const std::string& request : requests) input += request + "\n";
  const GBytesPtr stdin_bytes(g_bytes_new(input.data(), input.size()));
  GBytes* stdout_out = nullptr;
  GBytes* stderr_out = nullptr;
  // g_subprocess_communicate writes all of the input, closes stdin, and reads stdout and stderr to
  // the end while waiting for the exit, so large output cannot stall on a full pipe.
  g_subprocess_communicate(process.get(), stdin_bytes.get(), nullptr, &stdout_out, &stderr_out,
                           error.out());
  // The outputs are owned before the error check, so they are freed even when the function throws.
  const GBytesPtr stdout_bytes(stdout_out);
  const GBytesPtr stderr_bytes(stderr_out);

  BridgeResult result;
  if (error) {
    throw std::runtime_error(std::string("tarnivel-bridge did not finish: ") + error.message());
  }
  // -1 marks a child that did not exit normally, for example one ended by a signal.
  result.exit_status =
      g_subprocess_get_if_exited(process.get()) ? g_subprocess_get_exit_status(process.get()) : -1;
  gsize size = 0;
  const auto* out = static_cast<const char*>(g_bytes_get_data(stdout_bytes.get(), &size));
  // g_bytes_get_data may return null for empty output, so an empty string is used with size 0.
  std::istringstream lines(std::string(out != nullptr ? out : "", size));
  for (std::string line; std::getline(lines, line);) result.events.push_back(ParseEvent(line));
  const auto* err = static_cast<const char*>(g_bytes_get_data(stderr_bytes.get(), &size));
  // size is reused here, now holding the length of stderr.
  result.diagnostics.assign(err != nullptr ? err : "", size);
  return result;
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

std::string MessageRequest(const Json::Value& body) {
  Json::Value request(Json::objectValue);
  request["message"] = body;
  return CompactJson(request);
}

std::string MethodRequest(const std::string& method_name) {
  Json::Value body(Json::objectValue);
  body["methodName"] = method_name;
  return MessageRequest(body);
}

std::string MethodRequest(const std::string& method_name, const std::string& params) {
  Json::Value body(Json::objectValue);
  body["methodName"] = method_name;
  body["params"] = params;
  return MessageRequest(body);
}

std::string MethodRequest(const std::string& method_name, const std::string& params,
                          const std::string& params1) {
  Json::Value body(Json::objectValue);
  body["methodName"] = method_name;
  body["params"] = params;
  body["params1"] = params1;
  return MessageRequest(body);
}

std::string PromptRequest(const std::string& prompt) {
  Json::Value request(Json::objectValue);
  request["prompt"] = prompt;
  return CompactJson(request);
}

std::string PromptRequest(const std::string& prompt, const std::string& default_text) {
  Json::Value request(Json::objectValue);
  request["prompt"] = prompt;
  request["default"] = default_text;
  return CompactJson(request);
}

std::string RunRequest(int milliseconds) {
  Json::Value request(Json::objectValue);
  // The run value is written as a JSON number of milliseconds.
  request["run"] = milliseconds;
  return CompactJson(request);
}

}  // namespace tarnivel::testing
