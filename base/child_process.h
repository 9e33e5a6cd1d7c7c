// Starting a tool as a child process: an absolute path and an argument vector, never a shell and
// never a PATH search.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnivel {

// Starts argv[0] with argv, standard input and output on the given descriptors (-1: /dev/null)
// and standard error inherited. The child starts with default signal handling and an empty
// signal mask. Returns 0 and sets `pid`, or an errno value when the tool could not be started.
int SpawnTool(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd, pid_t& pid);

// Waits for the child to end and returns its wait status (-1 when it cannot be waited for).
int WaitForChild(pid_t pid);

}  // namespace tarnivel
