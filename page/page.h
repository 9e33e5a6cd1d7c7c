// What a subsystem needs of the page: hand it a script, from the main thread or from any other.
// The shell's ViewController is the page of a running assistant; tests record what it receives.
#pragma once

#include <functional>
#include <string>

namespace tarnivel {

class Page {
 public:
  virtual ~Page() = default;

  // Evaluates a page-callback script in the page, ignoring its result. Main thread only.
  virtual void Perform(const std::string& script) = 0;
  // The same, with `completion` told later on the main thread whether the evaluation succeeded.
  virtual void Perform(const std::string& script,
                       std::function<void(bool succeeded)> completion) = 0;

  // major.minor.micro of the web engine showing the page; empty where there is none.
  virtual std::string WebEngineVersion() const = 0;

  // From any thread: has the main thread run Perform(script) and returns once it has.
  void PerformAndWait(const std::string& script);
};

}  // namespace tarnivel
