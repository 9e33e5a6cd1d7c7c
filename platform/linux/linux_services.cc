#include "platform/linux/linux_services.h"

#include <memory>

#include "platform/linux/gio_desktop.h"

namespace tarnivel::platform {

void InstallLinuxServices() { InstallDesktop(std::make_unique<GioDesktop>()); }

}  // namespace tarnivel::platform
