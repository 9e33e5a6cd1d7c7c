/*
 * Wraps one JavaScriptCore context that is replaced after a fixed number of scripts. Parses and
 * EvaluateToString both go through Context(), which counts each use; on replacement it runs the
 * prelude and aborts the process if the prelude throws. Evaluation clears any exception it meets,
 * since the same context serves the next script.
 */
#include "fuzz/support/script_engine.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/glib_handles.h"

namespace tarnivel::fuzzing {

namespace {
constexpr int kScriptsPerContext = 2000;
}  // namespace

ScriptEngine::ScriptEngine(std::string prelude) : prelude_(std::move(prelude)) {}

JSCContext* ScriptEngine::Context() {
  // The count is 1 once a context is made, so calls 2 to 2000 reuse it and the 2001st replaces it:
  // each context serves 2000 scripts.
  if (context_ && scripts_in_context_ < kScriptsPerContext) {
    ++scripts_in_context_;
    return context_.get();
  }
  context_.reset(jsc_context_new());
  scripts_in_context_ = 1;
  if (!prelude_.empty()) {
    GObjectPtr<JSCValue> value(jsc_context_evaluate(context_.get(), prelude_.data(),
                                                    static_cast<gssize>(prelude_.size())));
    if (jsc_context_get_exception(context_.get()) != nullptr) {
      std::fprintf(stderr, "the engine's prelude throws:\n%s\n", prelude_.c_str());
      std::abort();
    }
  }
  return context_.get();
}

bool ScriptEngine::Parses(std::string_view script) {
  JSCException* exception = nullptr;
  const JSCCheckSyntaxResult result =
      jsc_context_check_syntax(Context(), script.data(), static_cast<gssize>(script.size()),
                               JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1, &exception);
  // Taking ownership releases the exception whether or not the check succeeded; its text is never
  // reported.
  const GObjectPtr<JSCException> owner(exception);
  return result == JSC_CHECK_SYNTAX_RESULT_SUCCESS;
}

std::optional<std::string> ScriptEngine::EvaluateToString(std::string_view script) {
  JSCContext* context = Context();
  GObjectPtr<JSCValue> value(
      jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size())));
  if (jsc_context_get_exception(context) != nullptr) {
    // Cleared because the context is reused, and the next script's check here reads the same
    // exception slot.
    jsc_context_clear_exception(context);
    return std::nullopt;
  }
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  // Taken as bytes with an explicit size so NUL characters inside the string are kept; the data
  // pointer may be null for an empty string, hence the fallback below.
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

void RequireParses(ScriptEngine& engine, std::string_view script) {
  if (engine.Parses(script)) return;
  std::fprintf(stderr, "the page cannot parse this script:\n%.*s\n",
               static_cast<int>(script.size()), script.data());
  std::abort();
}

}  // namespace tarnivel::fuzzing
