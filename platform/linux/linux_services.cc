#include "platform/linux/linux_services.h"

#include <memory>

#include "platform/linux/gio_desktop.h"
#include "platform/linux/machine_facts.h"
#include "platform/linux/privileged_runners.h"
#include "platform/linux/udev_disk_serials.h"
#include "platform/linux/udev_usb_devices.h"

namespace tarnivel::platform {

void InstallLinuxServices() {
  InstallDesktop(std::make_unique<GioDesktop>());
  InstallInterfaceList(std::make_unique<GetifaddrsInterfaceList>());
  InstallDiskSerials(std::make_unique<UdevDiskSerials>());
  InstallMachineSerialSource(std::make_unique<DmiMachineSerial>());
  InstallHostNames(std::make_unique<MachineInfoHostNames>());
  InstallUsbDevices(std::make_unique<UdevUsbDevices>());
  InstallPrivilegedRunner(std::make_unique<LinuxPrivilegedRunner>());
}

}  // namespace tarnivel::platform
