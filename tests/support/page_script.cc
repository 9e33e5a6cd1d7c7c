#include "tests/support/page_script.h"

#include <jsc/jsc.h>
#include <json/reader.h>

#include <memory>

namespace tarnivel::testing {
namespace {

std::string EvaluateToString(JSCContext* context, const std::string& code) {
  JSCValue* value = jsc_context_evaluate(context, code.data(), static_cast<gssize>(code.size()));
  char* text = jsc_value_to_string(value);
  std::string result(text != nullptr ? text : "");
  g_free(text);
  g_object_unref(value);
  return result;
}

}  // namespace

std::optional<std::string> TextReceivedByPage(const std::string& script,
                                              const std::string& function_name) {
  JSCContext* context = jsc_context_new();
  EvaluateToString(context, "var got = null; function " + function_name + "(t) { got = t; }");
  EvaluateToString(context, script);
  std::optional<std::string> text;
  if (jsc_context_get_exception(context) == nullptr) {
    // Read back through JSON so that NUL characters survive the trip out of the engine.
    const std::string encoded =
        EvaluateToString(context, "typeof got === 'string' ? JSON.stringify(got) : ''");
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!encoded.empty() &&
        reader->parse(encoded.data(), encoded.data() + encoded.size(), &value, nullptr)) {
      text = value.asString();
    }
  }
  g_object_unref(context);
  return text;
}

}  // namespace tarnivel::testing
