/*
 * Times a WebKitGTK view for the shell benchmarks and prints one result line before exiting. Watch
 * picks the mode. In start-up mode the finished load prints a wall-clock nanosecond stamp. In
 * round-trip mode, emission hooks record when each script message and prompt arrives, and a page
 * title starting with RESULT prints the median gaps as JSON, after which the process ends through
 * _exit.
 */
#include "bench/shell/bench_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace tarnivel::bench {
namespace {

// _exit skips atexit handlers and static destructors, so stdout is flushed by hand first.
void PrintAndExit(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
  _exit(0);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Realtime rather than monotonic so the stamp can be compared with a clock read by another
  // process.
  PrintAndExit("loaded " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec));
}

// Arrival times (microseconds) of script messages and prompts on the native side. The time
// between two arrivals is one full round trip: native handling, the answer or callback back in
// the page, and the page's next request.
std::vector<gint64> g_message_arrivals;
std::vector<gint64> g_prompt_arrivals;

// Emission hooks run before any handler, so both programs are timed at the same point.
gboolean RecordArrival(GSignalInvocationHint*, guint, const GValue*, gpointer arrivals) {
  static_cast<std::vector<gint64>*>(arrivals)->push_back(g_get_monotonic_time());
  // TRUE keeps the hook installed for later emissions.
  return TRUE;
}

// Median gap between consecutive arrivals in milliseconds, 0 with fewer than two arrivals;
// arrivals 0, 400, 1000, 1300 µs give gaps 400, 600, 300 and a median of 0.4 ms.
double MedianIntervalMs(const std::vector<gint64>& arrivals) {
  std::vector<gint64> intervals;
  for (size_t i = 1; i < arrivals.size(); ++i) intervals.push_back(arrivals[i] - arrivals[i - 1]);
  if (intervals.empty()) return 0;
  std::sort(intervals.begin(), intervals.end());
  const size_t middle = intervals.size() / 2;
  const double median = intervals.size() % 2 != 0
                            ? static_cast<double>(intervals[middle])
                            : (intervals[middle - 1] + intervals[middle]) / 2.0;
  return median / 1000.0;
}

void OnTitle(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title == nullptr || !g_str_has_prefix(title, "RESULT ")) return;
  char line[200];
  std::snprintf(line, sizeof line,
                "{\"message_ms\":%.4f,\"prompt_ms\":%.4f,\"messages\":%zu,\"prompts\":%zu}",
                MedianIntervalMs(g_message_arrivals), MedianIntervalMs(g_prompt_arrivals),
                g_message_arrivals.size(), g_prompt_arrivals.size());
  PrintAndExit(line);
}

}  // namespace

bool ParseMode(const char* argument, Mode& mode) {
  if (argument == nullptr) return false;
  if (std::strcmp(argument, "--startup") == 0) {
    mode = Mode::kStartup;
    return true;
  }
  if (std::strcmp(argument, "--roundtrips") == 0) {
    mode = Mode::kRoundTrips;
    return true;
  }
  return false;
}

void Watch(WebKitWebView* view, Mode mode) {
  if (mode == Mode::kStartup) {
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  } else {
    // Reserving room for 1000 arrivals keeps reallocation out of the first 1000 timed hooks.
    g_message_arrivals.reserve(1000);
    g_prompt_arrivals.reserve(1000);
    g_signal_add_emission_hook(
        g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER), 0,
        RecordArrival, &g_message_arrivals, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("script-dialog", WEBKIT_TYPE_WEB_VIEW), 0,
                               RecordArrival, &g_prompt_arrivals, nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  }
}

}  // namespace tarnivel::bench
