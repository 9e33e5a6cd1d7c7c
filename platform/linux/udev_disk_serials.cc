#include "platform/linux/udev_disk_serials.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/udev_handles.h"

namespace tarnivel::platform {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::optional<std::string> TrimmedValue(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// Loop, RAM, zram, device-mapper, md and network block devices sit directly under
// /devices/virtual/block: they are not disks of the machine and, sorting before "sda" and "vda",
// would push the real ones out. (NVMe namespaces with native multipath are virtual too, but
// under their nvme-subsystem, which carries the serial.) The path alone tells, so no device
// object is made for them.
bool IsVirtualBlockDevice(std::string_view syspath) {
  return syspath.starts_with("/sys/devices/virtual/block/");
}

bool IsWholeDisk(udev_device* device) {
  const char* devtype = udev_device_get_devtype(device);
  return devtype != nullptr && std::string_view(devtype) == "disk";
}

DeviceSerial SerialOf(udev_device* device) {
  return DeviceSerial{TrimmedValue(udev_device_get_property_value(device, "ID_SERIAL_SHORT")),
                      TrimmedValue(udev_device_get_sysattr_value(device, "serial"))};
}

}  // namespace

std::vector<std::string> UdevDiskSerials::WholeDisks() {
  UdevPtr context(udev_new());
  if (!context) return {};
  UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "block") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return {};
  }
  std::vector<std::string> disks;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const char* syspath = udev_list_entry_get_name(entry);
    if (syspath == nullptr || IsVirtualBlockDevice(syspath)) continue;
    UdevDevicePtr device(udev_device_new_from_syspath(context.get(), syspath));
    if (!device || !IsWholeDisk(device.get())) continue;
    if (const char* name = udev_device_get_sysname(device.get())) disks.emplace_back(name);
  }
  std::sort(disks.begin(), disks.end());
  return disks;
}

void UdevDiskSerials::WalkUp(const std::string& disk,
                             const std::function<bool(const DeviceSerial&)>& visit) {
  UdevPtr context(udev_new());
  if (!context) return;
  UdevDevicePtr device(
      udev_device_new_from_subsystem_sysname(context.get(), "block", disk.c_str()));
  // Parents belong to the child they were asked from; only the disk itself is released here.
  for (udev_device* current = device.get(); current != nullptr;
       current = udev_device_get_parent(current)) {
    if (!visit(SerialOf(current))) return;
  }
}

}  // namespace tarnivel::platform
