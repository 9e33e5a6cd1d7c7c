#include "platform/linux/linux_services.h"

#include <memory>

#include "platform/linux/gio_desktop.h"
#include "platform/linux/udev_usb_devices.h"

namespace tarnivel::platform {

void InstallLinuxServices() {
  InstallDesktop(std::make_unique<GioDesktop>());
  InstallUsbDevices(std::make_unique<UdevUsbDevices>());
}

}  // namespace tarnivel::platform
