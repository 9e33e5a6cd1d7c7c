// The repair queue: the catalogue's packages for a component type are downloaded, checked against
// the catalogue's digest and installed with administrator rights, each on a thread of its own,
// with the page told of every step.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "repair/downloaded_file.h"
#include "repair/progress.h"

namespace tarnivel {

class Page;

// Set while a package download started by the repair queue or the self-update runs; only a
// download that starts while it is clear reports progress. Main thread only.
extern bool g_fixing;

// The two request families differ only in the page callback that reports an install's output.
enum class RepairFamily { kAll, kSingle };

// Threads that each run one install to its end. Letting the owner go waits for every thread; on
// the main thread the main context keeps turning meanwhile, since an install hands its page
// callbacks to it and waits for them. A thread counts as ended only once its work, with
// everything the work holds, is gone.
class InstallThreads {
 public:
  InstallThreads() = default;
  ~InstallThreads();
  InstallThreads(const InstallThreads&) = delete;
  InstallThreads& operator=(const InstallThreads&) = delete;

  void Start(std::function<void()> work);

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void JoinEnded();

  std::mutex mutex_;
  std::vector<Running> running_;
};

class RepairQueue {
 public:
  // `page` hears of every step; `progress` receives download progress (the view controller, whose
  // postPro:with: hands it back to ReportProgress). Both outlive the queue.
  RepairQueue(Page& page, ProGress& progress);
  ~RepairQueue();
  RepairQueue(const RepairQueue&) = delete;
  RepairQueue& operator=(const RepairQueue&) = delete;

  // Downloads the package at `url` for `order`; a verified package is installed on a thread of
  // its own. Main thread; returns at once.
  void Download(const std::string& url, const RepairOrder& order, RepairFamily family);
  // Installs the package file at `order.path`, reporting output blocks with the family's
  // callback, which the page hears at least once: also when the install is refused or writes
  // nothing, since the page's queue waits for it. Runs on an install thread.
  void Install(const RepairOrder& order, RepairFamily family);
  // setprogress(...) for a download's fraction.
  void ReportProgress(double fraction, const RepairOrder& order);

  // Every installer of every catalogue item of type `params`, in order.
  void RepairType(const std::string& params, const std::string& params1, RepairFamily family);

 private:
  void OnPackageDownloaded(const RepairOrder& order, RepairFamily family, DownloadedFile& file);
  void FailPackage(const RepairOrder& order);
  void EndPackageDownload();

  Page& page_;
  ProGress& progress_;
  // Downloads still under way when the queue goes find this gone and do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  InstallThreads installs_;
};

namespace script_methods {
void fix_sys(RepairQueue& queue, const std::string& params, const std::string& params1);
void fix_sys_single(RepairQueue& queue, const std::string& params, const std::string& params1);
}  // namespace script_methods

}  // namespace tarnivel
