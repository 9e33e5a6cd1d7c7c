// The one place where the package installer's command lines are formed.
#pragma once

#include <string>
#include <vector>

namespace tarnivel {

struct InstallerCommand {
  std::string tool;
  std::vector<std::string> args;
};

// The scratch dpkg root named by TARNIVEL_DPKG_ROOT (made absolute), or empty text. With one, the
// assistant runs the installer itself, unprivileged, against that root instead of the system's.
std::string ScratchDpkgRoot();

// Installs the package file at `package_path`.
InstallerCommand InstallPackageCommand(const std::string& package_path);
// Removes the installed package named `package_name`.
InstallerCommand RemovePackageCommand(const std::string& package_name);

}  // namespace tarnivel
