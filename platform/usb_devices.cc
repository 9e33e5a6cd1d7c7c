/*
 * Holds the process-wide USB service, handed out as a share so that watcher threads keep it alive.
 * The fallback returns a non-null watch that never reports anything.
 */
#include "platform/usb_devices.h"

#include "platform/service_slot.h"

namespace tarnivel::platform {
namespace {

class NoUsbDevices final : public UsbDevices {
 public:
  std::unique_ptr<UsbDeviceWatch> Watch(GMainContext*, uint16_t, uint16_t, DeviceAdded) override {
    return std::make_unique<UsbDeviceWatch>();
  }
};

ServiceSlot<UsbDevices, NoUsbDevices> g_usb_devices;

}  // namespace

std::shared_ptr<UsbDevices> ShareUsbDevices() {
  return g_usb_devices.Share();
}
void InstallUsbDevices(std::unique_ptr<UsbDevices> devices) {
  g_usb_devices.Install(std::move(devices));
}

}  // namespace tarnivel::platform
