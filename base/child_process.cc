/*
 * Starts a tool as a child process through posix_spawn and reaps it afterwards. SpawnTool builds a
 * null-terminated argument array over the caller's strings. RouteDescriptor records the standard
 * input and output redirections in a file-actions object, and ResetSignals records the default
 * signal state in an attribute object. Both objects are released by their wrappers once
 * posix_spawn returns. The pid it fills in is then passed to WaitForChild.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

// The child is given the parent's whole environment through this global.
extern char** environ;

namespace tarnivel {
namespace {

// Owns a file-actions object from init to destroy; copying is deleted so it is destroyed exactly
// once.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The same ownership rule for spawn attributes.
class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A parent that ignores SIGPIPE (or blocks signals) must not hand that on: dpkg and its helpers
// expect the defaults.
void ResetSignals(posix_spawnattr_t* attributes) {
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(attributes, &all);
  posix_spawnattr_setsigmask(attributes, &none);
  // Without these flags posix_spawn ignores the two sets stored above.
  posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// A negative descriptor means /dev/null: read-only for standard input (target 0), write-only for
// standard output.
void RouteDescriptor(posix_spawn_file_actions_t* actions, int fd, int target) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null",
                                     target == 0 ? O_RDONLY : O_WRONLY, 0);
  }
}

}  // namespace

int SpawnTool(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd, pid_t& pid) {
  // Only absolute paths are started: posix_spawn, unlike posix_spawnp, does no PATH search, and
  // anything else is refused with ENOENT before any work.
  if (argv.empty() || argv.front().empty() || argv.front()[0] != '/') return ENOENT;
  std::vector<char*> vector;
  vector.reserve(argv.size() + 1);
  // The pointers borrow the caller's strings, which outlive the call.
  for (const std::string& argument : argv) vector.push_back(const_cast<char*>(argument.c_str()));
  vector.push_back(nullptr);

  SpawnActions actions;
  RouteDescriptor(actions.get(), stdin_fd, STDIN_FILENO);
  RouteDescriptor(actions.get(), stdout_fd, STDOUT_FILENO);
  SpawnAttributes attributes;
  ResetSignals(attributes.get());
  // posix_spawn returns the error number itself rather than setting errno, so it is passed
  // straight back.
  return posix_spawn(&pid, vector[0], actions.get(), attributes.get(), vector.data(), environ);
}

int WaitForChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return status;
    // Only an interrupted wait is retried; any other failure, such as ECHILD, gives -1.
    if (errno != EINTR) return -1;
  }
}

}  // namespace tarnivel
