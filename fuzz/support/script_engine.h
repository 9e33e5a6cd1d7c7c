// JavaScriptCore, headless, as the judge of the scripts the assistant hands to the page: does a
// script parse, and what string does an expression evaluate to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <jsc/jsc.h>

#include "base/glib_handles.h"

namespace tarnivel::fuzzing {

// Each context is used for a bounded number of scripts and then replaced by a fresh one (which
// runs `prelude` first): JavaScriptCore keeps what a context has compiled, so one context over a
// long fuzzing run grows until the run's memory limit ends it.
class ScriptEngine {
 public:
  explicit ScriptEngine(std::string prelude = {});
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // True when `script` is a syntactically valid script; it is not run.
  bool Parses(std::string_view script);

  // Runs `script`; the string it evaluates to, byte for byte (NUL characters included), or no
  // value when it throws or evaluates to something else.
  std::optional<std::string> EvaluateToString(std::string_view script);

 private:
  JSCContext* Context();

  std::string prelude_;
  GObjectPtr<JSCContext> context_;
  int scripts_in_context_ = 0;
};

// Aborts with the script on standard error when the page would not be able to parse it.
void RequireParses(ScriptEngine& engine, std::string_view script);

}  // namespace tarnivel::fuzzing
