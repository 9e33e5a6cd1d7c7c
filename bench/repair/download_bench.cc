// Downloads one URL with Downloader, as the repair queue does (the body streamed to a file of its
// own in the packages folder, hashed on the way), and prints what it measured:
//
//   download_bench URL   -> "BYTES SECONDS PEAK_RESIDENT_KIB PEAK_SHARED_KIB MD5"
//
// PEAK_RESIDENT_KIB is the kernel's peak resident set of the process (VmHWM). PEAK_SHARED_KIB is
// the largest amount of shared memory the process held at once, sampled every 10 ms: the pages of
// every open file that lives in shared memory (memfd, /dev/shm, any tmpfs), which the resident set
// does not count while they are not mapped. Exit status 0 on success.
#include <glib.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/glib_handles.h"
#include "base/main_thread.h"
#include "repair/downloader.h"

namespace {

long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// KiB of shared memory behind the process's open files right now.
long SharedKibNow() {
  long kib = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string path = entry.path().string();
    struct statfs fs {};
    struct stat info {};
    if (statfs(path.c_str(), &fs) != 0 || stat(path.c_str(), &info) != 0) continue;
    if (fs.f_type != TMPFS_MAGIC && fs.f_type != HUGETLBFS_MAGIC) continue;
    if (!S_ISREG(info.st_mode)) continue;
    kib += static_cast<long>(info.st_blocks / 2);
  }
  return kib;
}

// Samples SharedKibNow on a thread of its own until it is let go.
class SharedMemorySampler {
 public:
  SharedMemorySampler()
      : thread_([this] {
          while (!stop_) {
            peak_ = std::max(peak_.load(), SharedKibNow());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~SharedMemorySampler() {
    stop_ = true;
    thread_.join();
  }
  long PeakKib() const { return std::max(peak_.load(), SharedKibNow()); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: download_bench URL\n");
    return 2;
  }
  tarnivel::BindMainThread();
  const tarnivel::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  int status = 1;
  SharedMemorySampler shared;
  const gint64 start = g_get_monotonic_time();
  tarnivel::Downloader::Create()->asynchronousDownload_failure_success(
      argv[1],
      [&](const tarnivel::DownloadError& error) {
        std::fprintf(stderr, "download failed: %s\n", error.message.c_str());
        g_main_loop_quit(loop.get());
      },
      [&](tarnivel::DownloadedFile& file, const std::string&) {
        const double seconds = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
        std::printf("%lld %.3f %ld %ld %s\n", static_cast<long long>(file.size()), seconds,
                    PeakResidentKib(), shared.PeakKib(), file.md5().c_str());
        status = 0;
        g_main_loop_quit(loop.get());
      });
  g_main_loop_run(loop.get());
  return status;
}
