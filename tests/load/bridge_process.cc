/*
 * Runs the bridge as a child process with three pipes and checks its output while requests are
 * still being written. The constructor spawns it and starts two reader threads: one splits
 * standard output into lines, parses each as JSON and counts it in the shared tally, matching each
 * answer against the expectation Send queued, in the same order; the other keeps the end of
 * standard error and counts critical lines. One mutex guards the expectation queue, the tally and
 * that tail, and a condition variable wakes WaitForAnswers each time an answer is counted. Finish
 * closes input, reaps the child and joins both threads, and only after that is the tally final.
 */
#include "tests/load/bridge_process.h"

#include <glib.h>
#include <json/reader.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "base/glib_handles.h"

namespace tarnivel::load {
namespace {

// Bytes asked for by each read; the block sits on each reader thread's stack.
constexpr std::size_t kReadBlock = 64 * 1024;
// The kept standard error is cut back to this size once it reaches twice as much, so it holds
// between 16 and 32 KiB.
constexpr std::size_t kDiagnosticsTail = 16 * 1024;
// At most this many example lines are kept for mismatches and for critical diagnostics.
constexpr std::size_t kExamples = 10;

// Loops because a write to a pipe may take fewer bytes than offered while the bridge reads slowly;
// EINTR is retried, and any other failure or a zero return gives false, which is how a bridge that
// closed its input shows up, since SIGPIPE is ignored.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Calls `line` for every complete line read from `fd` until its end.
template <typename OnLine>
void ReadLines(int fd, OnLine line) {
  // Holds the bytes after the last newline seen, so a line split across two reads is delivered
  // whole: reading "ab\ncd" calls `line("ab")` and keeps "cd" for the next block.
  std::string pending;
  char block[kReadBlock];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    // End of file and read errors both end the loop.
    if (n <= 0) break;
    pending.append(block, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end = pending.find('\n'); end != std::string::npos;
         end = pending.find('\n', start)) {
      line(pending.substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  // A last line without a closing newline is still delivered.
  if (!pending.empty()) line(pending);
}

std::string Shortened(const std::string& text) {
  return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

// Finds the field only at the start of a line, then skips the newline, the name and the colon
// (size plus two); strtol skips the padding and stops before " kB", so "\nVmRSS:\t  1234 kB" gives
// 1234. A missing field gives 0.
long StatusField(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":");
  return at == std::string::npos ? 0
                                 : std::strtol(status.c_str() + at + field.size() + 2, nullptr, 10);
}

}  // namespace

BridgeProcess::BridgeProcess(const std::string& executable,
                             const std::vector<std::string>& arguments) {
  // A bridge that dies must fail the run, not end it with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::vector<gchar*> argv{const_cast<gchar*>(executable.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<gchar*>(argument.c_str()));
  argv.push_back(nullptr);
  int in = -1;
  int out = -1;
  int err = -1;
  GErrorPtr error;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for Finish to wait for, so its exit status can be
  // read there.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid_, &in, &out, &err, error.out())) {
    throw std::runtime_error("cannot start " + executable + ": " + error.message());
  }
  input_.reset(in);
  output_.reset(out);
  diagnostics_.reset(err);
  // The threads start only once the descriptors are owned by the members they read through.
  event_reader_ = std::thread([this] { ReadEvents(); });
  diagnostics_reader_ = std::thread([this] { ReadDiagnostics(); });
}

// Kills a bridge still running here, for instance when an assertion ended the test early, so that
// Finish's wait and joins cannot block; after Finish `pid_` is -1 and nothing happens.
BridgeProcess::~BridgeProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

// The expectation is queued before the line is written, so that the reader thread, which may see
// the answer as soon as the bridge replies, finds it at the front; answers are matched strictly in
// the order requests were sent.
bool BridgeProcess::Send(const LoadRequest& request) {
  if (request.answer) {
    std::lock_guard lock(mutex_);
    expected_.push_back(*request.answer);
  }
  return WriteAll(input_.get(), request.line + "\n");
}

// The timeout starts again whenever the count moves, so a slow bridge that keeps answering is
// waited for; false comes only after `quiet_seconds` with no new answer at all.
bool BridgeProcess::WaitForAnswers(std::size_t answers, int quiet_seconds) {
  std::unique_lock lock(mutex_);
  std::size_t seen = tally_.answers;
  while (tally_.answers < answers) {
    if (!answered_.wait_for(lock, std::chrono::seconds(quiet_seconds),
                            [&] { return tally_.answers != seen; })) {
      return false;
    }
    seen = tally_.answers;
  }
  return true;
}

// VmRSS and VmHWM in /proc are in KiB; once the process is gone the file reads empty and every
// field is 0.
MemorySample BridgeProcess::Sample(std::size_t requests) const {
  std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
  const std::string status((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  return {requests, StatusField(status, "VmRSS"), StatusField(status, "VmHWM"),
          StatusField(status, "Threads")};
}

// Closing input first gives the bridge end of file so it can exit; the readers are joined after
// the exit, when their pipes end. A second call finds `pid_` at -1 and returns -1.
int BridgeProcess::Finish() {
  input_.reset();
  int status = -1;
  if (pid_ > 0) {
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    g_spawn_close_pid(pid_);
    pid_ = -1;
  }
  if (event_reader_.joinable()) event_reader_.join();
  if (diagnostics_reader_.joinable()) diagnostics_reader_.join();
  return status;
}

EventTally BridgeProcess::Tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

std::string BridgeProcess::DiagnosticsTail() const {
  std::lock_guard lock(mutex_);
  return diagnostics_tail_;
}

// Wakes any waiter once output ends, so it re-checks the count instead of sleeping through.
void BridgeProcess::ReadEvents() {
  ReadLines(output_.get(), [this](const std::string& line) { Take(line); });
  answered_.notify_all();
}

// Critical lines are found by substring anywhere in the line, so one line counts once even when it
// matches several patterns.
void BridgeProcess::ReadDiagnostics() {
  ReadLines(diagnostics_.get(), [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    diagnostics_tail_ += line + "\n";
    if (diagnostics_tail_.size() > 2 * kDiagnosticsTail) {
      diagnostics_tail_.erase(0, diagnostics_tail_.size() - kDiagnosticsTail);
    }
    const bool critical = line.find("-CRITICAL **") != std::string::npos ||
                          line.find("-ERROR **") != std::string::npos ||
                          line.find("runtime error:") != std::string::npos ||
                          line.find("Sanitizer") != std::string::npos;
    if (!critical) return;
    ++tally_.critical_diagnostics;
    if (tally_.critical_examples.size() < kExamples) {
      tally_.critical_examples.push_back(Shortened(line));
    }
  });
}

// Parsing happens before the lock is taken; the reader is a function-level static built once, and
// Take runs on the event thread. Keys are tested in order, so a line with both "answer" and
// "callback" counts as an answer, and an object with none of the keys counts only in `lines`.
void BridgeProcess::Take(const std::string& line) {
  static const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Json::Value event;
  const bool parsed =
      reader->parse(line.data(), line.data() + line.size(), &event, nullptr) && event.isObject();
  std::lock_guard lock(mutex_);
  ++tally_.lines;
  if (!parsed) {
    ++tally_.unreadable_lines;
    return;
  }
  // The end pointer marks the key without its terminating NUL.
  if (const Json::Value* answer = event.find("answer", "answer" + 6)) {
    CheckAnswer(line, answer->isNull(), answer->isString() ? answer->asString() : std::string());
    ++tally_.answers;
    answered_.notify_all();
  } else if (const Json::Value* callback = event.find("callback", "callback" + 8)) {
    const std::string script = callback->asString();
    // Counted under the text before the first '(': "calldequeue(3)" counts as "calldequeue".
    ++tally_.callbacks[script.substr(0, script.find('('))];
  } else if (event.isMember("error")) {
    ++tally_.errors;
  } else if (event.isMember("open")) {
    ++tally_.opens;
  } else if (event.isMember("box")) {
    ++tally_.boxes;
  }
}

// Called with the lock held. An answer with no queued expectation counts as a mismatch; a
// non-string, non-null answer is checked as empty text. The number in the message is the count
// before this answer, so the first answer is "answer 0".
void BridgeProcess::CheckAnswer(const std::string& line, bool is_null, const std::string& text) {
  using Check = ExpectedAnswer::Check;
  bool matches = false;
  std::string wanted = "an answer nobody asked for";
  if (!expected_.empty()) {
    const ExpectedAnswer expected = expected_.front();
    expected_.pop_front();
    switch (expected.check) {
      case Check::kAny:
        matches = true;
        break;
      case Check::kNull:
        matches = is_null;
        wanted = "null";
        break;
      case Check::kNotNull:
        matches = !is_null;
        wanted = "a text";
        break;
      case Check::kZeroOrOne:
        matches = !is_null && (text == "0" || text == "1");
        wanted = "\"0\" or \"1\"";
        break;
      case Check::kExact:
        matches = !is_null && text == expected.text;
        wanted = "\"" + expected.text + "\"";
        break;
    }
  }
  if (matches) return;
  ++tally_.answer_mismatches;
  if (tally_.mismatch_examples.size() < kExamples) {
    tally_.mismatch_examples.push_back("answer " + std::to_string(tally_.answers) + ": wanted " +
                                       Shortened(wanted) + ", got " + Shortened(line));
  }
}

}  // namespace tarnivel::load
