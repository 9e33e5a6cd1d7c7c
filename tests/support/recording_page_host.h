// A page host for in-process tests: records every script handed to the page and lets the test
// decide whether evaluations succeed.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_host.h"

namespace tarnivel::testing {

class RecordingPageHost final : public PageHost {
 public:
  bool CreateWebView() override { return create_web_view; }
  void LoadPage(const std::string& file_uri) override { loaded_uris.push_back(file_uri); }
  void EvaluateScript(const std::string& script, std::function<void(bool)> completion) override {
    {
      std::lock_guard lock(mutex_);
      scripts_.push_back(script);
    }
    completion(evaluations_succeed);
  }
  void ShowAlert(const std::string& message, const std::string& button_title) override {
    alerts.push_back({message, button_title});
  }
  std::string WebEngineVersion() const override { return engine_version; }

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

  bool create_web_view = true;
  bool evaluations_succeed = true;
  std::string engine_version;
  std::vector<std::string> loaded_uris;
  std::vector<std::pair<std::string, std::string>> alerts;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
};

}  // namespace tarnivel::testing
