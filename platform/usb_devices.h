// Watching for USB devices of one vendor and product id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct _GMainContext GMainContext;

namespace tarnivel::platform {

// A running watch; watching stops when it is destroyed.
class UsbDeviceWatch {
 public:
  virtual ~UsbDeviceWatch() = default;
};

class UsbDevices {
 public:
  // Called with the device's name (empty when it has none).
  using DeviceAdded = std::function<void(const std::string& device_name)>;

  virtual ~UsbDevices() = default;

  // Starts watching for USB devices (not interfaces) with `vendor_id` and `product_id`. Every
  // matching device already present is reported before this returns; every later insertion is
  // reported while `context` is iterated, on the thread that iterates it. Null when no watch can
  // be set up.
  virtual std::unique_ptr<UsbDeviceWatch> Watch(GMainContext* context, uint16_t vendor_id,
                                                uint16_t product_id, DeviceAdded added) = 0;
};

}  // namespace tarnivel::platform
