// Downloads one URL with Downloader, as the repair queue does, and prints the bytes received and
// the seconds taken; the body is dropped afterwards. Exit status 0 on success.
//
//   download_bench URL
#include <glib.h>

#include <cinttypes>
#include <cstdio>

#include "platform/main_thread.h"
#include "repair/downloader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: download_bench URL\n");
    return 2;
  }
  tarnivel::platform::BindMainThread();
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
        std::printf("%zu %.3f\n", body.size(), seconds);
        status = 0;
        g_main_loop_quit(loop);
      });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return status;
}
