// The scripts handed to a page, recorded from any thread; the recording page and page host of
// the tests keep one.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarnivel::testing {

class ScriptLog {
 public:
  void Record(const std::string& script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
  }
  // The scripts handed over so far, forgetting them.
  std::vector<std::string> TakeScripts() {
    std::lock_guard lock(mutex_);
    return std::exchange(scripts_, {});
  }
  size_t ScriptCount() const {
    std::lock_guard lock(mutex_);
    return scripts_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace tarnivel::testing
