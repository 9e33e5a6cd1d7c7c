// A page for in-process tests of the subsystems: records every script handed to it, from any
// thread, and lets the test decide whether evaluations succeed.
#pragma once

#include <functional>
#include <string>

#include "page/page.h"
#include "tests/support/script_log.h"

namespace tarnivel::testing {

class RecordingPage final : public Page, public ScriptLog {
 public:
  void Perform(const std::string& script) override { Record(script); }
  void Perform(const std::string& script, std::function<void(bool)> completion) override {
    Record(script);
    completion(evaluations_succeed);
  }
  std::string WebEngineVersion() const override { return engine_version; }

  bool evaluations_succeed = true;
  std::string engine_version;
};

}  // namespace tarnivel::testing
