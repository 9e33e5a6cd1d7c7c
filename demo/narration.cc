/*
 * Keeps private copies of the process's first standard output and standard error, so that `Say`
 * and `Complain` still reach them after `SendDiagnosticsTo` points descriptors 1 and 2 at a log
 * file. Until then, both write to descriptors 1 and 2 directly.
 */
#include "demo/narration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "base/unique_fd.h"

namespace tarnivel::demo {
namespace {

UniqueFd& SavedOut() {
  static UniqueFd fd;
  return fd;
}

UniqueFd& SavedErr() {
  static UniqueFd fd;
  return fd;
}

void WriteLine(int fd, const std::string& line) {
  const std::string text = line + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    // An error or a zero-byte write gives up silently; the loop keeps writing after partial
    // writes.
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

}  // namespace

void Say(const std::string& line) {
  // Flushing the stdio buffer first keeps earlier buffered output ahead of this line when both go
  // to the same place.
  std::fflush(stdout);
  WriteLine(SavedOut() ? SavedOut().get() : STDOUT_FILENO, line);
}

void Complain(const std::string& line) {
  std::fflush(stderr);
  WriteLine(SavedErr() ? SavedErr().get() : STDERR_FILENO, line);
}

bool SendDiagnosticsTo(const std::string& log_path) {
  UniqueFd log(open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!log) return false;
  std::fflush(nullptr);
  // F_DUPFD_CLOEXEC with 3 keeps the saved copies off descriptors 0 to 2 and out of child
  // processes.
  SavedOut().reset(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  SavedErr().reset(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
  dup2(log.get(), STDOUT_FILENO);
  dup2(log.get(), STDERR_FILENO);
  return true;
}

}  // namespace tarnivel::demo
