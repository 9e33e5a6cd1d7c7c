// The privileged side of installs: serves run requests from the one process that started it (its
// standard input), runs nothing but the package installer, and installs only its own copy of a
// package that it has checked itself: against the bank's signed catalogue where a signing key is
// deployed, else against the digest its caller names.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/install_helper/package_check.h"
#include "platform/linux/install_helper/protocol.h"

namespace tarnivel::platform::install_helper {

struct HelperConfig {
  // The only tool the helper runs.
  std::string installer;
  // Placed before the installer's action on every run (a scratch root when testing).
  std::vector<std::string> installer_options;
  // The only installed package the helper removes.
  std::string package_name;
  // The deployed keys, the staging folder and the user whose package files are accepted.
  PackageCheckPlace package_check;
};

// What a request asks for, judged from the request alone: the assistant's own package removed,
// a package installed (once it has been checked), or nothing at all.
struct RequestPlan {
  enum class Action { kRefuse, kRemove, kInstall };
  Action action = Action::kRefuse;
  std::string operand;  // the package name or file
};
RequestPlan PlanRequest(const HelperConfig& config, const Request& request);

// Announces readiness on `out_fd`, then serves requests from `in_fd` one at a time until its end.
// Returns the process exit status.
int ServeRequests(const HelperConfig& config, int in_fd, int out_fd);

}  // namespace tarnivel::platform::install_helper
