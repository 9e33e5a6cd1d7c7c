// A long tarnivel-bridge session: requests are written while its events are read and checked on
// a thread of their own, its standard error is drained, and its memory can be read at any time.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tests/load/load_requests.h"

namespace tarnivel::load {

struct MemorySample {
  std::size_t requests = 0;  // requests answered when it was taken
  long rss_kib = 0;
  long peak_rss_kib = 0;
  long threads = 0;
};

// What the session's output showed.
struct EventTally {
  std::size_t lines = 0;
  std::size_t unreadable_lines = 0;  // not a JSON object
  std::size_t answers = 0;
  std::size_t answer_mismatches = 0;
  std::vector<std::string> mismatch_examples;
  std::size_t errors = 0;
  std::size_t opens = 0;
  std::size_t boxes = 0;
  std::map<std::string, std::size_t> callbacks;  // by function name
  std::size_t critical_diagnostics = 0;          // GLib criticals and errors on standard error
  std::vector<std::string> critical_examples;
};

class BridgeProcess {
 public:
  BridgeProcess(const std::string& executable, const std::vector<std::string>& arguments);
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  // Writes one request; a prompt line's expected answer is queued for the reader first.
  bool Send(const LoadRequest& request);
  // Waits until `answers` answers have arrived; false when none came for `quiet_seconds`.
  bool WaitForAnswers(std::size_t answers, int quiet_seconds);
  MemorySample Sample(std::size_t requests) const;

  // Closes standard input and waits for the exit; the process's wait status.
  int Finish();
  // The tally; complete once Finish has returned.
  EventTally Tally() const;
  // The end of standard error, for failure messages.
  std::string DiagnosticsTail() const;

 private:
  void ReadEvents();
  void ReadDiagnostics();
  void Take(const std::string& line);
  void CheckAnswer(const std::string& line, bool is_null, const std::string& text);

  pid_t pid_ = -1;
  UniqueFd input_;
  UniqueFd output_;
  UniqueFd diagnostics_;
  std::thread event_reader_;
  std::thread diagnostics_reader_;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<ExpectedAnswer> expected_;
  EventTally tally_;
  std::string diagnostics_tail_;
};

}  // namespace tarnivel::load
