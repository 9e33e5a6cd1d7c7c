// A page host for in-process tests: records every script handed to the page and lets the test
// decide whether evaluations succeed.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_host.h"
#include "tests/support/script_log.h"

namespace tarnivel::testing {

class RecordingPageHost final : public PageHost, public ScriptLog {
 public:
  bool CreateWebView() override { return create_web_view; }
  void LoadPage(const std::string& file_uri) override { loaded_uris.push_back(file_uri); }
  void EvaluateScript(const std::string& script, std::function<void(bool)> completion) override {
    Record(script);
    completion(evaluations_succeed);
  }
  void ShowAlert(const std::string& message, const std::string& button_title) override {
    alerts.push_back({message, button_title});
  }
  std::string WebEngineVersion() const override { return engine_version; }

  bool create_web_view = true;
  bool evaluations_succeed = true;
  std::string engine_version;
  std::vector<std::string> loaded_uris;
  std::vector<std::pair<std::string, std::string>> alerts;
};

}  // namespace tarnivel::testing
