// Owner types for libudev handles.
#pragma once

#include <libudev.h>

#include <memory>

namespace tarnivel {

// Each deleter here releases one libudev reference rather than freeing outright, so wrapping a
// pointer hands over exactly one reference.
struct UdevUnref {
  void operator()(udev* context) const { udev_unref(context); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;

struct UdevMonitorUnref {
  void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevMonitorUnref>;

struct UdevEnumerateUnref {
  void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevEnumerateUnref>;

// Borrowed devices, such as the parent from udev_device_get_parent, carry no reference of their
// own and need udev_device_ref before being wrapped.
struct UdevDeviceUnref {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeviceUnref>;

}  // namespace tarnivel
