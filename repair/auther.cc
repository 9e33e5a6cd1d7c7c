#include "repair/auther.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "base/main_thread.h"
#include "page/page.h"
#include "platform/privileged_runner.h"

namespace tarnivel {
namespace {

constexpr size_t kMaxArguments = 19;
constexpr size_t kOutputBlockSize = 1024;

// Counts output in whole blocks: a block is complete at 1024 bytes, or at the end of the output
// when something is left over. That makes the number of callbacks depend only on the amount of
// output, not on how the tool's writes happen to be split.
class OutputBlocks {
 public:
  explicit OutputBlocks(std::function<void()> on_block) : on_block_(std::move(on_block)) {}

  void Add(std::string_view bytes) {
    filled_ += bytes.size();
    while (filled_ >= kOutputBlockSize) {
      filled_ -= kOutputBlockSize;
      on_block_();
    }
  }

  void Finish() {
    if (filled_ > 0) on_block_();
    filled_ = 0;
  }

 private:
  std::function<void()> on_block_;
  size_t filled_ = 0;
};

}  // namespace

std::unique_ptr<Auther> auther;

// Holds the right to run; giving it back wakes the main thread in case it is waiting for it.
class Auther::RunTurn {
 public:
  explicit RunTurn(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
  RunTurn(RunTurn&&) = default;
  ~RunTurn() {
    if (!lock_.owns_lock()) return;
    lock_.unlock();
    g_main_context_wakeup(g_main_context_default());
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

Auther::Auther(std::shared_ptr<platform::PrivilegedRunner> runner) : runner_(std::move(runner)) {}
Auther::~Auther() = default;

bool Auther::fetchRight() {
  return runner_ && runner_->Authorise();
}

bool Auther::Set_jsStr(Page* view_controller) {
  m_viewController = view_controller;
  return true;
}

Auther::RunTurn Auther::TakeRunTurn() {
  std::unique_lock lock(run_mutex_, std::defer_lock);
  if (!IsMainThread()) {
    lock.lock();
    return RunTurn(std::move(lock));
  }
  // The run ahead of us may be on a worker thread waiting for the main thread to evaluate its
  // callback: keep the main context going while we wait, or both would wait for ever.
  while (!lock.try_lock()) g_main_context_iteration(g_main_context_default(), TRUE);
  return RunTurn(std::move(lock));
}

void Auther::ShowOutputBlock(const std::string& js_str) {
  if (Page* view_controller = m_viewController.load()) view_controller->PerformAndWait(js_str);
}

bool Auther::executeCommandSynced_withArgs_withjsStr(
    const std::string& tool, const std::vector<std::string>* args, const std::string& js_str,
    const std::string& package_md5, std::shared_ptr<const SignedCatalogue> catalogue) {
  return RunShowingOutput(tool, args, js_str, package_md5, std::move(catalogue)).has_value();
}

bool Auther::executeCommandSynced_endingWithjsStr(
    const std::string& tool, const std::vector<std::string>* args, const std::string& js_str,
    const std::string& package_md5, std::shared_ptr<const SignedCatalogue> catalogue) {
  const std::optional<size_t> shown =
      RunShowingOutput(tool, args, js_str, package_md5, std::move(catalogue));
  if (shown.value_or(0) == 0) ShowOutputBlock(js_str);
  return shown.has_value();
}

std::optional<size_t> Auther::RunShowingOutput(const std::string& tool,
                                               const std::vector<std::string>* args,
                                               const std::string& js_str,
                                               const std::string& package_md5,
                                               std::shared_ptr<const SignedCatalogue> catalogue) {
  platform::PrivilegedRun run{tool, {}, package_md5, std::move(catalogue)};
  if (args != nullptr) {
    const size_t count = std::min(args->size(), kMaxArguments);
    run.args.assign(args->begin(), args->begin() + static_cast<std::ptrdiff_t>(count));
  }

  RunTurn turn = TakeRunTurn();
  size_t shown = 0;
  OutputBlocks blocks([this, &js_str, &shown] {
    ShowOutputBlock(js_str);
    ++shown;
  });
  const int status =
      runner_ ? runner_->Run(run, [&blocks](std::string_view bytes) { blocks.Add(bytes); }) : EPERM;
  if (status != 0) {
    g_warning("Error %d in AuthorizationExecuteWithPrivileges", status);
    return std::nullopt;
  }
  blocks.Finish();
  return shown;
}

}  // namespace tarnivel
