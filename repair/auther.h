// The one privileged command runner of the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarnivel {

class ViewController;

class Auther {
 public:
  Auther();
  ~Auther();
  Auther(const Auther&) = delete;
  Auther& operator=(const Auther&) = delete;

  // The one authorisation of the run. The caller ignores the result.
  bool fetchRight();
  // The controller whose page receives the runner's callbacks.
  bool Set_jsStr(ViewController* view_controller);
  // Runs `tool` with administrator rights and at most 19 of `args`, and after every block of
  // output it writes has the main thread evaluate `js_str` in the page. True when it started.
  bool executeCommandSynced_withArgs_withjsStr(const std::string& tool,
                                               const std::vector<std::string>* args,
                                               const std::string& js_str);

 private:
  ViewController* m_viewController = nullptr;
};

extern std::unique_ptr<Auther> auther;

}  // namespace tarnivel
