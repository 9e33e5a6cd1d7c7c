// The privileged side of installs: serves run requests from the one process that started it (its
// standard input), runs nothing but the package installer, and installs only a root-owned copy of
// a package whose digest it has checked itself.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarnivel::platform::install_helper {

struct HelperConfig {
  // The only tool the helper runs.
  std::string installer;
  // Placed before the installer's action on every run (a scratch root when testing).
  std::vector<std::string> installer_options;
  // The only installed package the helper removes.
  std::string package_name;
  // Where verified copies are kept while they install; created 0700 and refused unless it is
  // this process's own and closed to everybody else.
  std::string staging_dir;
  // The user whose package files the helper accepts.
  uid_t requester = 0;
};

// Announces readiness on `out_fd`, then serves requests from `in_fd` one at a time until its end.
// Returns the process exit status.
int ServeRequests(const HelperConfig& config, int in_fd, int out_fd);

}  // namespace tarnivel::platform::install_helper
