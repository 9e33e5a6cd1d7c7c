// Script message sessions: one message per line, its body as JSON, optionally preceded by a
// handler name and a tab. Every script the page is handed must parse, and a message that names no
// method of the table (or goes to another handler) hands the page nothing.
#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/json_text.h"
#include "fuzz/support/input_lines.h"
#include "fuzz/support/page_session.h"
#include "fuzz/support/sandbox.h"
#include "fuzz/support/script_engine.h"
#include "shell/script_message_channel.h"

namespace fuzzing = tarnivel::fuzzing;

namespace {

constexpr std::size_t kMaxMessages = 8;

struct Message {
  std::string handler;
  Json::Value body;
};

bool ParseMessage(std::string_view line, Message& message) {
  const std::size_t tab = line.find('\t');
  message.handler = tab == std::string_view::npos ? std::string(tarnivel::kScriptMessageHandlerName)
                                                  : std::string(line.substr(0, tab));
  if (tab != std::string_view::npos) line.remove_prefix(tab + 1);
  return tarnivel::ParseJsonText(line, message.body);
}

// Whether the channel must run a method for this message at all.
bool NamesAMethod(const Message& message) {
  if (message.handler != tarnivel::kScriptMessageHandlerName || !message.body.isObject()) {
    return false;
  }
  constexpr std::string_view kMethodName = "methodName";
  const Json::Value* name =
      message.body.find(kMethodName.data(), kMethodName.data() + kMethodName.size());
  if (name == nullptr || !name->isString()) return false;
  const std::vector<std::string_view> names = tarnivel::ScriptMethodNames();
  return std::find(names.begin(), names.end(), name->asString()) != names.end();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::PrepareProcess();
  fuzzing::LoadSampleCatalogue();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzing::PageSession session;
  static fuzzing::ScriptEngine engine;
  const fuzzing::FreshHome home;

  for (std::string_view line : fuzzing::SplitLines(fuzzing::AsText(data, size), kMaxMessages)) {
    Message message;
    if (!ParseMessage(line, message)) continue;
    session.controller().userContentController_didReceiveScriptMessage(message.handler,
                                                                       message.body);
    fuzzing::FinishPendingWork();
    const std::vector<std::string> scripts = session.TakeScripts();
    if (!NamesAMethod(message) && !scripts.empty()) {
      std::fprintf(stderr, "a message that names no method sent %zu scripts\n", scripts.size());
      std::abort();
    }
    for (const std::string& script : scripts) fuzzing::RequireParses(engine, script);
  }
  return 0;
}
