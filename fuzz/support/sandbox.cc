#include "fuzz/support/sandbox.h"

#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/main_thread.h"
#include "base/paths.h"
#include "tests/support/temp_home.h"
#include "ukey/certificate_report.h"

namespace tarnivel::fuzzing {
namespace {

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file.flush());
}

// A network namespace of its own has only a loopback interface that is down: every request the
// handlers make (the reachability probe, catalogue loads) fails at once and leaves no trace
// outside the machine. Root gets one directly; other users through a user namespace of their own
// in which they keep their ids. Where neither is allowed the requests go out as in the tests,
// to the reserved ".invalid" host.
void LeaveTheNetwork() {
  if (unshare(CLONE_NEWNET) == 0) return;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
      WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
      WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return;
  }
  std::fprintf(stderr, "fuzz: no network namespace; requests go to the reserved host\n");
}

// The handlers' diagnostics (g_message and below) would fill the fuzzer's output by the million;
// warnings and worse still show.
GLogWriterOutput DropChatter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if ((level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) != 0) {
    return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_standard_streams(level, fields, count, nullptr);
}

}  // namespace

void PrepareProcess() {
  g_log_set_writer_func(DropChatter, nullptr, nullptr);
  // Every input gets a fresh home and the settings store syncs each write: in memory rather than
  // on disk, the fuzzers run many times faster.
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 0);
  // A zone with daylight saving, so that local-time conversions meet their gaps and overlaps.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  LeaveTheNetwork();
  BindMainThread();
  SetSkfDriverTable({});
  static testing::TempDir resources;
  paths::SetResourcesDir(resources.path());
}

FreshHome::FreshHome() : home_(std::make_unique<testing::TempHome>()) {}

FreshHome::~FreshHome() = default;

void FinishPendingWork() {
  IterateMainContextUntil([] { return PendingWork::Count() == 0; }, std::chrono::seconds(5));
  GMainContext* context = g_main_context_default();
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
}

}  // namespace tarnivel::fuzzing
