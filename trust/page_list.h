// The page's list of catalogue items: [{"id":...,"name":...},...] or null.
#pragma once

#include <string>

namespace tarnivel {

class PageList {
 public:
  void Add(const std::string& id, const std::string& name);
  // Compact JSON: no whitespace, "id" before "name", UTF-8 kept as it is; "null" while empty.
  const std::string& Json() const;

 private:
  std::string json_ = "null";
};

}  // namespace tarnivel
