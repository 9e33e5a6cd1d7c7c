#pragma once

#include "platform/usb_devices.h"

namespace tarnivel::platform {

// libudev: an enumeration for the devices present, then a monitor on the watcher's context. On
// machines without a udev daemon (containers, CI) the monitor listens to the kernel's own events,
// since a udev-source monitor would receive nothing there.
class UdevUsbDevices final : public UsbDevices {
 public:
  std::unique_ptr<UsbDeviceWatch> Watch(GMainContext* context, uint16_t vendor_id,
                                        uint16_t product_id, DeviceAdded added) override;
};

}  // namespace tarnivel::platform
