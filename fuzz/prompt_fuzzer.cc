// Prompt sessions: one prompt per line, "name" (no default text) or "name<TAB>default text"; a
// line that starts with byte 0x01 is a prompt without text. Each prompt is answered exactly once,
// an unknown one with no value and nothing handed to the page, every answer is UTF-8, every
// script handed to the page parses, and the JSON answers parse in the page with the arguments
// they carry.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/script_string.h"
#include "fuzz/support/input_lines.h"
#include "fuzz/support/page_session.h"
#include "fuzz/support/sandbox.h"
#include "fuzz/support/script_engine.h"
#include "shell/prompt_channel.h"

namespace fuzzing = tarnivel::fuzzing;
using tarnivel::EscapeForScriptString;

namespace {

constexpr std::size_t kMaxPrompts = 8;

struct Prompt {
  std::optional<std::string> name;
  std::optional<std::string> default_text;
};

Prompt ParsePrompt(std::string_view line) {
  Prompt prompt;
  const std::size_t tab = line.find('\t');
  if (tab != std::string_view::npos) prompt.default_text = std::string(line.substr(tab + 1));
  const std::string_view name = line.substr(0, tab);
  if (name.empty() || name.front() != '\x01') prompt.name = std::string(name);
  return prompt;
}

[[noreturn]] void Fail(const char* what, const Prompt& prompt) {
  std::fprintf(stderr, "%s: prompt \"%s\"\n", what, prompt.name.value_or("(none)").c_str());
  std::abort();
}

bool IsKnown(const Prompt& prompt) {
  if (!prompt.name) return false;
  for (std::string_view name : tarnivel::PromptNames()) {
    if (name == *prompt.name) return true;
  }
  return false;
}

std::string Part(const Prompt& prompt, std::size_t index) {
  const std::vector<std::string> parts = tarnivel::SplitPromptArguments(prompt.default_text);
  return index < parts.size() ? parts[index] : std::string();
}

// The member `name` of the JSON text `json` as the page's JSON.parse reads it.
std::optional<std::string> MemberInPage(fuzzing::ScriptEngine& engine, const std::string& json,
                                        const char* name) {
  return engine.EvaluateToString("JSON.parse('" + EscapeForScriptString(json) + "')." + name);
}

// The answers that are JSON records carry the argument they were given.
void CheckJsonAnswer(fuzzing::ScriptEngine& engine, const Prompt& prompt,
                     const std::string& answer) {
  const char* member = nullptr;
  if (*prompt.name == "Getcollect") member = "externalip";
  if (*prompt.name == "check_item") member = "key";
  if (member == nullptr) return;
  const std::string argument = Part(prompt, 0);
  const std::optional<std::string> read_back = MemberInPage(engine, answer, member);
  if (!read_back) Fail("the page cannot read the JSON answer", prompt);
  // A prompt's answer reaches the page as a C string: what it compares is text without NUL.
  if (fuzzing::IsUtf8(argument) && *read_back != argument) {
    Fail("the JSON answer does not carry its argument", prompt);
  }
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

  for (std::string_view line : fuzzing::SplitLines(fuzzing::AsText(data, size), kMaxPrompts)) {
    const Prompt prompt = ParsePrompt(line);
    int answers = 0;
    std::optional<std::string> answer;
    session.controller().webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        prompt.name, prompt.default_text, [&](const std::optional<std::string>& reply) {
          ++answers;
          answer = reply;
        });
    fuzzing::FinishPendingWork();
    const std::vector<std::string> scripts = session.TakeScripts();

    if (answers != 1) Fail("not answered exactly once", prompt);
    if (!IsKnown(prompt) && (answer || !scripts.empty()))
      Fail("an unknown prompt did something", prompt);
    if (answer && !fuzzing::IsUtf8WithNul(*answer)) Fail("the answer is not UTF-8", prompt);
    if (prompt.name == "check_net" && answer != "0" && answer != "1") {
      Fail("check_net answered neither 0 nor 1", prompt);
    }
    if (answer) CheckJsonAnswer(engine, prompt, *answer);
    for (const std::string& script : scripts) fuzzing::RequireParses(engine, script);
  }
  return 0;
}
