#include "platform/linux/linux_services.h"

#include <memory>

#include "platform/linux/gio_desktop.h"
#include "platform/linux/privileged_runners.h"

namespace tarnivel::platform {

void InstallLinuxServices() {
  InstallDesktop(std::make_unique<GioDesktop>());
  InstallPrivilegedRunner(std::make_unique<LinuxPrivilegedRunner>());
}

}  // namespace tarnivel::platform
