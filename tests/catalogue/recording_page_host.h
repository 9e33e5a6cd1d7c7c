// A page host that records every script handed to the page, for tests that drive the view
// controller in-process.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/page_host.h"

namespace tarnivel::testing {

class RecordingPageHost final : public PageHost {
 public:
  bool CreateWebView() override { return false; }
  void LoadPage(const std::string&) override {}
  void EvaluateScript(const std::string& script, std::function<void(bool)>) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
  }
  void ShowAlert(const std::string&, const std::string&) override {}
  std::string WebEngineVersion() const override { return {}; }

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
