// Downloads one URL with Downloader, as the repair queue does, and prints the bytes received, the
// seconds taken and the peak memory: the process's peak resident set plus the pages of the body,
// which lie in an unmapped memory file that the resident set does not count. Exit status 0 on
// success.
//
//   download_bench URL   -> "BYTES SECONDS PEAK_KIB"
#include <glib.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/main_thread.h"
#include "repair/downloader.h"

namespace {

long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: download_bench URL\n");
    return 2;
  }
  tarnivel::BindMainThread();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 1;
  const gint64 start = g_get_monotonic_time();
  tarnivel::Downloader::Create()->asynchronousDownload_failure_success(
      argv[1],
      [&](const tarnivel::DownloadError& error) {
        std::fprintf(stderr, "download failed: %s\n", error.message.c_str());
        g_main_loop_quit(loop);
      },
      [&](tarnivel::ByteBuffer& body, const std::string&) {
        const double seconds = static_cast<double>(g_get_monotonic_time() - start) / 1e6;
        const size_t body_kib = (body.size() + 4095) / 4096 * 4;
        std::printf("%zu %.3f %ld\n", body.size(), seconds,
                    PeakResidentKib() + static_cast<long>(body_kib));
        status = 0;
        g_main_loop_quit(loop);
      });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return status;
}
