// JavaScriptCore, headless, as the judge of the scripts the assistant hands to the page: does a
// script parse, and what string does an expression evaluate to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <jsc/jsc.h>

#include "platform/glib_handles.h"


namespace tarnivel::fuzzing {

class ScriptEngine {
 public:
  ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // True when `script` is a syntactically valid script; it is not run.
  bool Parses(std::string_view script);

  // Runs `script`; the string it evaluates to, byte for byte (NUL characters included), or no
  // value when it throws or evaluates to something else.
  std::optional<std::string> EvaluateToString(std::string_view script);

  // Runs `script`; true when it completes without throwing.
  bool Runs(std::string_view script);

 private:
  platform::GObjectPtr<JSCContext> context_;
};

// Aborts with the script on standard error when the page would not be able to parse it.
void RequireParses(ScriptEngine& engine, std::string_view script);

}  // namespace tarnivel::fuzzing
