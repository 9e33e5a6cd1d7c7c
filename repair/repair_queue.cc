#include "repair/repair_queue.h"

#include <glib.h>

#include <cstdio>

#include "base/main_thread.h"
#include "catalogue/catalogue.h"
#include "page/page.h"
#include "page/page_call.h"
#include "platform/package_installer.h"
#include "repair/auther.h"
#include "repair/downloader.h"

namespace tarnivel {

bool g_fixing = false;

namespace {

std::string SetProgress(const RepairOrder& order, std::string_view percent) {
  return PageCall("setprogress").Quoted(order.param).Quoted(order.type).Quoted(percent).Script();
}

}  // namespace

InstallThreads::~InstallThreads() {
  std::vector<Running> running;
  {
    std::lock_guard lock(mutex_);
    running = std::move(running_);
  }
  const auto all_ended = [&running] {
    for (const Running& install : running) {
      if (!*install.ended) return false;
    }
    return true;
  };
  if (IsMainThread()) IterateMainContextUntil(all_ended);
  for (Running& install : running) install.thread.join();
}

void InstallThreads::Start(std::function<void()> work) {
  JoinEnded();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Counted from here, so that nothing sees the work finished before the thread has begun.
  PendingWork::Begin();
  std::thread thread([work = std::move(work), ended]() mutable {
    work();
    // What the work holds (an install's package file) goes before anyone sees the thread end.
    work = nullptr;
    PendingWork::End();
    *ended = true;
  });
  std::lock_guard lock(mutex_);
  running_.push_back({std::move(thread), std::move(ended)});
}

void InstallThreads::JoinEnded() {
  std::lock_guard lock(mutex_);
  std::erase_if(running_, [](Running& install) {
    if (!*install.ended) return false;
    install.thread.join();
    return true;
  });
}

RepairQueue::RepairQueue(Page& page, ProGress& progress) : page_(page), progress_(progress) {}

RepairQueue::~RepairQueue() {
  // First, so that no download finishing while the installs are waited for starts another.
  alive_.reset();
}

void RepairQueue::EndPackageDownload() {
  // The page's queue moves on at calldequeue(), and another download may report progress again.
  page_.Perform("calldequeue()");
  g_fixing = false;
}

void RepairQueue::FailPackage(const RepairOrder& order) {
  page_.Perform(SetProgress(order, "-1"));
  EndPackageDownload();
}

void RepairQueue::OnPackageDownloaded(const RepairOrder& order, RepairFamily family,
                                      DownloadedFile& file) {
  // The digests were computed while the bytes were written to the download's own file, which
  // nothing else writes: the install gets exactly the bytes that matched.
  if (order.md5.empty() || !file.AgreesWith(order.md5, order.sha256)) {
    FailPackage(order);
    return;
  }
  RepairOrder install_order = order;
  install_order.path = file.path();
  // The install owns the file from here and removes it when the order has ended.
  auto package = std::make_shared<DownloadedFile>(std::move(file));
  installs_.Start([this, install_order, family, package] { Install(install_order, family); });
  EndPackageDownload();
}

void RepairQueue::Download(const std::string& url, const RepairOrder& order, RepairFamily family) {
  std::shared_ptr<Downloader> downloader = Downloader::Create();
  if (!g_fixing) downloader->setProgressDelegate(&progress_, order);
  g_fixing = true;
  g_message("filename %s %s %s %s", order.param.c_str(), url.c_str(), order.type.c_str(),
            order.md5.c_str());
  page_.Perform(SetProgress(order, "0"));
  const std::weak_ptr<bool> alive = alive_;
  downloader->asynchronousDownload_failure_success(
      url,
      [this, alive, order](const DownloadError&) {
        if (!alive.expired()) FailPackage(order);
      },
      [this, alive, order, family](DownloadedFile& file, const std::string&) {
        if (!alive.expired()) OnPackageDownloaded(order, family, file);
      });
}

void RepairQueue::RepairType(const std::string& params, const std::string& params1,
                             RepairFamily family) {
  for (const st_item_t& item : g_XMLinfo.m_items) {
    // An item without "type" is of the empty type, as the component check reports it.
    const auto type = item.attrs.find("type");
    if ((type != item.attrs.end() ? type->second : std::string()) != params) continue;
    for (const st_download_info& installer : item.installers) {
      Download(installer.url,
               {.param = params,
                .type = params1,
                .md5 = installer.md5,
                .sha256 = installer.sha256,
                .catalogue = g_XMLinfo.m_signed},
               family);
    }
  }
}

void RepairQueue::Install(const RepairOrder& order, RepairFamily family) {
  const std::string callback =
      family == RepairFamily::kAll
          ? PageCall("fix_all_callback").Quoted(order.param).Quoted(order.type).Quoted("1").Script()
          : PageCall("fix_single_callback").Quoted(order.param).Quoted(order.type).Script();
  if (!auther) {
    // Nothing can install it: the order ends here, and the page's queue still moves on.
    page_.PerformAndWait(callback);
    return;
  }
  const InstallerCommand command = InstallPackageCommand(order.path);
  auther->Set_jsStr(&page_);
  // The digest goes along for a runner across a privilege boundary, which checks its own copy
  // (against the signed catalogue, where there is one).
  auther->executeCommandSynced_endingWithjsStr(command.tool, &command.args, callback, order.md5,
                                               order.catalogue);
}

void RepairQueue::ReportProgress(double fraction, const RepairOrder& order) {
  g_message("\r\nfilename %s %s\r\n", order.param.c_str(), order.type.c_str());
  std::printf("progress:%f", fraction);
  const int percent = static_cast<int>(fraction * 100);
  std::printf("Progress::::::%d\r\n", percent);
  const std::string callback = SetProgress(order, std::to_string(percent));
  page_.Perform(callback);
  g_message("\rpostPro %s \r\n", callback.c_str());
}

namespace script_methods {

void fix_sys(RepairQueue& queue, const std::string& params, const std::string& params1) {
  queue.RepairType(params, params1, RepairFamily::kAll);
}

void fix_sys_single(RepairQueue& queue, const std::string& params, const std::string& params1) {
  queue.RepairType(params, params1, RepairFamily::kSingle);
}

}  // namespace script_methods

}  // namespace tarnivel
