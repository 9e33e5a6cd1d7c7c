/*
 * Wraps jsoncpp's CharReader so that both a returned failure and a thrown one give false, an empty
 * value and, when asked, the reason.
 */
#include "local/json_text.h"

#include <json/reader.h>

#include <memory>

namespace tarnivel {

bool ParseJsonText(std::string_view text, Json::Value& value, std::string* errors) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &value, errors)) return true;
  } catch (const Json::Exception& refused) {
    if (errors != nullptr) *errors = refused.what();
  }
  // Both failure paths reach this reset, so the value is always null when false is returned.
  value = Json::Value();
  return false;
}

}  // namespace tarnivel
