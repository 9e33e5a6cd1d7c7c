#include "trust/page_list.h"

#include "base/json_text.h"

namespace tarnivel {

void PageList::Add(const std::string& id, const std::string& name) {
  // Written in place: the list of a large catalogue is built item by item.
  if (json_ == "null") {
    json_ = "[";
  } else {
    json_.back() = ',';
  }
  json_ += "{\"id\":";
  AppendJsonString(json_, id);
  json_ += ",\"name\":";
  AppendJsonString(json_, name);
  json_ += "}]";
}

const std::string& PageList::Json() const {
  return json_;
}

}  // namespace tarnivel
