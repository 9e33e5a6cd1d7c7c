#include "fuzz/support/script_engine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/glib_handles.h"

namespace tarnivel::fuzzing {

using platform::GBytesPtr;
using platform::GObjectPtr;

ScriptEngine::ScriptEngine() : context_(jsc_context_new()) {}

bool ScriptEngine::Parses(std::string_view script) {
  JSCException* exception = nullptr;
  const JSCCheckSyntaxResult result = jsc_context_check_syntax(
      context_.get(), script.data(), static_cast<gssize>(script.size()),
      JSC_CHECK_SYNTAX_MODE_SCRIPT, nullptr, 1, &exception);
  const GObjectPtr<JSCException> owner(exception);
  return result == JSC_CHECK_SYNTAX_RESULT_SUCCESS;
}

std::optional<std::string> ScriptEngine::EvaluateToString(std::string_view script) {
  GObjectPtr<JSCValue> value(
      jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size())));
  if (jsc_context_get_exception(context_.get()) != nullptr) {
    jsc_context_clear_exception(context_.get());
    return std::nullopt;
  }
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  GBytesPtr bytes(jsc_value_to_string_as_bytes(value.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

bool ScriptEngine::Runs(std::string_view script) {
  GObjectPtr<JSCValue> value(
      jsc_context_evaluate(context_.get(), script.data(), static_cast<gssize>(script.size())));
  if (jsc_context_get_exception(context_.get()) == nullptr) return true;
  jsc_context_clear_exception(context_.get());
  return false;
}

void RequireParses(ScriptEngine& engine, std::string_view script) {
  if (engine.Parses(script)) return;
  std::fprintf(stderr, "the page cannot parse this script:\n%.*s\n",
               static_cast<int>(script.size()), script.data());
  std::abort();
}

}  // namespace tarnivel::fuzzing
