// Disk serial numbers from udev: the udev database's ID_SERIAL_SHORT (the only place SATA
// serials appear) and the sysfs "serial" attribute (NVMe controllers, virtio disks, USB devices).
#pragma once

#include "platform/machine_sources.h"

namespace tarnivel::platform {

class UdevDiskSerials final : public DiskSerials {
 public:
  std::vector<std::string> WholeDisks() override;
  void WalkUp(const std::string& disk,
              const std::function<bool(const DeviceSerial&)>& visit) override;
};

}  // namespace tarnivel::platform
