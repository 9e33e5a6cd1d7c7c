// A page for in-process tests of the subsystems: records every script handed to it, from any
// thread, and lets the test decide whether evaluations succeed.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "page/page.h"

namespace tarnivel::testing {

class RecordingPage final : public Page {
 public:
  void Perform(const std::string& script) override { Record(script); }
  void Perform(const std::string& script, std::function<void(bool)> completion) override {
    Record(script);
    completion(evaluations_succeed);
  }
  std::string WebEngineVersion() const override { return engine_version; }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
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

  bool evaluations_succeed = true;
  std::string engine_version;

 private:
  void Record(const std::string& script) {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace tarnivel::testing
