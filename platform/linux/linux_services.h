#pragma once

namespace tarnivel::platform {

// Installs the Linux implementations of the platform services that are not part of the window
// (desktop handlers, USB watching, privileged runs, machine sources).
void InstallLinuxServices();

}  // namespace tarnivel::platform
