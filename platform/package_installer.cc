#include "platform/package_installer.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>

#include "base/glib_handles.h"
#include "tarnivel/deployment.h"

namespace tarnivel {
namespace {

// Options that point dpkg at a scratch root: maintainer scripts run outside a chroot (the root
// has no shell of its own), and nothing is logged to the system's dpkg log.
std::vector<std::string> ScratchRootOptions() {
  const std::string root = ScratchDpkgRoot();
  if (root.empty()) return {};
  std::vector<std::string> options{"--root=" + root, "--force-script-chrootless",
                                   "--log=/dev/null"};
  if (geteuid() != 0) options.emplace_back("--force-not-root");
  return options;
}

InstallerCommand InstallerWith(const char* action, const std::string& operand) {
  InstallerCommand command{deployment::kPackageInstaller, ScratchRootOptions()};
  command.args.emplace_back(action);
  command.args.push_back(operand);
  return command;
}

}  // namespace

std::string ScratchDpkgRoot() {
  const char* root = std::getenv("TARNIVEL_DPKG_ROOT");
  if (root == nullptr || root[0] == '\0') return {};
  GCharPtr absolute(g_canonicalize_filename(root, nullptr));
  return absolute.get();
}

InstallerCommand InstallPackageCommand(const std::string& package_path) {
  return InstallerWith("-i", package_path);
}

InstallerCommand RemovePackageCommand(const std::string& package_name) {
  return InstallerWith("-r", package_name);
}

}  // namespace tarnivel
