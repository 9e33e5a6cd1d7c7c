/*
 * Assembles the platform service bundle from the Linux implementations. Each call makes fresh
 * instances; only the message boxes come from the caller.
 */
#include "platform/linux/linux_services.h"

#include "platform/linux/gio_desktop.h"
#include "platform/linux/machine_facts.h"
#include "platform/linux/privileged_runners.h"
#include "platform/linux/udev_disk_serials.h"
#include "platform/linux/udev_usb_devices.h"

namespace tarnivel::platform {

MachineSources LinuxMachineSources() {
  return {
      .interfaces = std::make_shared<GetifaddrsInterfaceList>(),
      .disks = std::make_shared<UdevDiskSerials>(),
      .machine_serial = std::make_shared<DmiMachineSerial>(),
      .host_names = std::make_shared<MachineInfoHostNames>(),
      .clock = std::make_shared<SystemClock>(),
  };
}

Services LinuxServices(std::shared_ptr<MessageBoxes> message_boxes) {
  return {
      .desktop = std::make_shared<GioDesktop>(),
      .message_boxes = std::move(message_boxes),
      .privileged_runner = std::make_shared<LinuxPrivilegedRunner>(),
      .usb_devices = std::make_shared<UdevUsbDevices>(),
      .machine = LinuxMachineSources(),
  };
}

}  // namespace tarnivel::platform
