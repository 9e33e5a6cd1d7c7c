// The one privileged command runner of the process.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "trust/signed_catalogue.h"

namespace tarnivel {

class Page;
namespace platform {
class PrivilegedRunner;
}

class Auther {
 public:
  // Runs through `runner`, the process's one privileged runner; without one, every run is
  // refused.
  explicit Auther(std::shared_ptr<platform::PrivilegedRunner> runner);
  ~Auther();
  Auther(const Auther&) = delete;
  Auther& operator=(const Auther&) = delete;

  // The one authorisation of the run. The caller ignores the result.
  bool fetchRight();
  // The page that receives the runner's callbacks (the view controller).
  bool Set_jsStr(Page* view_controller);
  // Runs `tool` with administrator rights and at most 19 of `args`, and after every block of
  // 1024 bytes of output it writes (and after the last, shorter one) has the main thread evaluate
  // `js_str` in the page, waiting until it has. True when the tool started. `package_md5` is the
  // verified digest of the package the run installs, if any, and `catalogue` the signed
  // catalogue that lists it (the privileged side checks the package against it). Runs queue
  // behind each other: the package installer allows one at a time.
  bool executeCommandSynced_withArgs_withjsStr(
      const std::string& tool, const std::vector<std::string>* args, const std::string& js_str,
      const std::string& package_md5 = {}, std::shared_ptr<const SignedCatalogue> catalogue = {});
  // The same, except that the page hears `js_str` at least once: also when the run is refused or
  // the tool writes nothing, for callers whose page waits for that callback to move on (the
  // repair queue's installs). True when the tool started.
  bool executeCommandSynced_endingWithjsStr(const std::string& tool,
                                            const std::vector<std::string>* args,
                                            const std::string& js_str,
                                            const std::string& package_md5 = {},
                                            std::shared_ptr<const SignedCatalogue> catalogue = {});

 private:
  class RunTurn;
  RunTurn TakeRunTurn();
  // Runs as executeCommandSynced_withArgs_withjsStr describes; the number of callbacks shown, or
  // nothing when the run was refused.
  std::optional<size_t> RunShowingOutput(const std::string& tool,
                                         const std::vector<std::string>* args,
                                         const std::string& js_str, const std::string& package_md5,
                                         std::shared_ptr<const SignedCatalogue> catalogue);
  void ShowOutputBlock(const std::string& js_str);

  std::shared_ptr<platform::PrivilegedRunner> runner_;
  std::atomic<Page*> m_viewController{nullptr};
  std::mutex run_mutex_;
};

extern std::unique_ptr<Auther> auther;

}  // namespace tarnivel
