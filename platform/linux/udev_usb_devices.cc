/*
 * Watches for USB devices of one vendor and product id through libudev. Watch builds a UdevWatch
 * whose Start opens a udev context and a netlink monitor filtered to usb_device, attaches a GLib
 * fd source for the monitor to the caller's context, and then enumerates the devices already
 * present. Present and newly added devices both go through ReportIfMatching, which compares the
 * hexadecimal idVendor and idProduct attributes and passes the device's name to the callback.
 * Members are destroyed in reverse order, so the source is detached before the monitor and the
 * udev context are released.
 */
#include "platform/linux/udev_usb_devices.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/udev_handles.h"

namespace tarnivel::platform {
namespace {

// A source attached for as long as its owner lives: detached from its context, then released.
struct DetachSource {
  // Destroying detaches the source, so no callback can reach a freed watch; the unref drops the
  // reference that g_unix_fd_source_new returned.
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using AttachedSourcePtr = std::unique_ptr<GSource, DetachSource>;

constexpr char kUdevControlSocket[] = "/run/udev/control";

// A sysfs id attribute ("096e") as a number; -1 when missing or not hexadecimal.
long HexAttribute(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  // Base 16 without a prefix: "096e\n" gives 0x96e = 2414, while "12zz" stops at 'z' and gives -1.
  const long value = std::strtol(text, &end, 16);
  return *end == '\0' || *end == '\n' ? value : -1;
}

bool IsUsbDevice(udev_device* device) {
  const char* subsystem = udev_device_get_subsystem(device);
  const char* devtype = udev_device_get_devtype(device);
  return subsystem != nullptr && devtype != nullptr && std::strcmp(subsystem, "usb") == 0 &&
         std::strcmp(devtype, "usb_device") == 0;
}

// The device's product string, else its kernel name, at most 128 bytes.
std::string DeviceName(udev_device* device) {
  const char* name = udev_device_get_sysattr_value(device, "product");
  if (name == nullptr) name = udev_device_get_sysname(device);
  if (name == nullptr) return {};
  // A longer name is cut at 128 bytes.
  return std::string(name, strnlen(name, 128));
}

class UdevWatch final : public UsbDeviceWatch {
 public:
  UdevWatch(uint16_t vendor_id, uint16_t product_id, UsbDevices::DeviceAdded added)
      : vendor_id_(vendor_id), product_id_(product_id), added_(std::move(added)) {}

  bool Start(GMainContext* context) {
    udev_.reset(udev_new());
    if (!udev_) return false;
    // The control socket's existence is taken as the sign that a udev daemon is running.
    const char* source = access(kUdevControlSocket, F_OK) == 0 ? "udev" : "kernel";
    monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), source));
    if (!monitor_ ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor_.get()) < 0) {
      return false;
    }
    // Listening before enumerating: a device plugged in between is reported (perhaps twice)
    // rather than missed.
    source_.reset(g_unix_fd_source_new(udev_monitor_get_fd(monitor_.get()), G_IO_IN));
    // `this` is passed without a destroy notify, so the watch must outlive the attachment; source_
    // detaching first guarantees that.
    g_source_set_callback(source_.get(), G_SOURCE_FUNC(&UdevWatch::OnReadable), this, nullptr);
    g_source_attach(source_.get(), context);
    ReportPresentDevices();
    return true;
  }

 private:
  static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
    // A socket that is gone would wake the loop for ever: stop watching instead of spinning.
    if ((condition & (G_IO_HUP | G_IO_NVAL)) != 0) return G_SOURCE_REMOVE;
    static_cast<UdevWatch*>(data)->ReceiveEvent();
    return G_SOURCE_CONTINUE;
  }

  void ReceiveEvent() {
    // One event is taken per wakeup; the loop wakes again while more are queued.
    UdevDevicePtr device(udev_monitor_receive_device(monitor_.get()));
    if (!device) return;
    const char* action = udev_device_get_action(device.get());
    // Only "add" is reported: removals, binds and changes are ignored.
    if (action != nullptr && std::strcmp(action, "add") == 0) ReportIfMatching(device.get());
  }

  void ReportPresentDevices() {
    UdevEnumeratePtr enumerate(udev_enumerate_new(udev_.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "usb") < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0) {
      return;
    }
    udev_list_entry* entry = nullptr;
    // The subsystem match also yields USB interfaces; IsUsbDevice in ReportIfMatching drops them.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      UdevDevicePtr device(
          udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
      if (device) ReportIfMatching(device.get());
    }
  }

  void ReportIfMatching(udev_device* device) {
    if (!IsUsbDevice(device) || HexAttribute(device, "idVendor") != vendor_id_ ||
        HexAttribute(device, "idProduct") != product_id_) {
      return;
    }
    added_(DeviceName(device));
  }

  // Held as long so that the -1 from HexAttribute (missing or malformed id) never equals any
  // 16-bit id.
  const long vendor_id_;
  const long product_id_;
  UsbDevices::DeviceAdded added_;
  UdevPtr udev_;
  UdevMonitorPtr monitor_;
  AttachedSourcePtr source_;
};

}  // namespace

std::unique_ptr<UsbDeviceWatch> UdevUsbDevices::Watch(GMainContext* context, uint16_t vendor_id,
                                                      uint16_t product_id, DeviceAdded added) {
  auto watch = std::make_unique<UdevWatch>(vendor_id, product_id, std::move(added));
  // A watch whose Start failed is destroyed here, releasing whatever it had already set up.
  if (!watch->Start(context)) return nullptr;
  return watch;
}

}  // namespace tarnivel::platform
