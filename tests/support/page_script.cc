/*
 * Runs a page script in a fresh JavaScriptCore context that first defines the named function so
 * that it stores its argument in `got`. Afterwards `got` is read back as JSON text and parsed with
 * jsoncpp, giving nothing if the script threw or passed no string.
 */
#include "tests/support/page_script.h"

#include <jsc/jsc.h>
#include <json/reader.h>

#include <memory>

#include "base/glib_handles.h"

namespace tarnivel::testing {
namespace {

// A null string from the engine becomes empty text.
std::string EvaluateToString(JSCContext* context, const std::string& code) {
  const GObjectPtr<JSCValue> value(
      jsc_context_evaluate(context, code.data(), static_cast<gssize>(code.size())));
  const GCharPtr text(jsc_value_to_string(value.get()));
  return std::string(text != nullptr ? text.get() : "");
}

}  // namespace

std::optional<std::string> TextReceivedByPage(const std::string& script,
                                              const std::string& function_name) {
  const GObjectPtr<JSCContext> context(jsc_context_new());
  // Defined before the script runs, so the script's call finds it.
  EvaluateToString(context.get(), "var got = null; function " + function_name + "(t) { got = t; }");
  EvaluateToString(context.get(), script);
  std::optional<std::string> text;
  if (jsc_context_get_exception(context.get()) == nullptr) {
    // Read back through JSON so that NUL characters survive the trip out of the engine.
    const std::string encoded =
        EvaluateToString(context.get(), "typeof got === 'string' ? JSON.stringify(got) : ''");
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // JSON.stringify of any string is at least two characters, so empty text here means `got` was
    // not a string.
    if (!encoded.empty() &&
        reader->parse(encoded.data(), encoded.data() + encoded.size(), &value, nullptr)) {
      text = value.asString();
    }
  }
  return text;
}

}  // namespace tarnivel::testing
