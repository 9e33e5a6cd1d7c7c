// The environment the assistant runs in, handed to the controller and the headless driver as one
// object: each member is the one implementation of a platform facility for this process. The
// executables fill it with the Linux implementations (platform/linux/linux_services.h); tests
// replace the members they want to play themselves. Members are shared because key watcher
// threads keep the USB service they set their watch up with.
#pragma once

#include <memory>

#include "platform/desktop.h"
#include "platform/machine_sources.h"
#include "platform/message_box.h"
#include "platform/privileged_runner.h"
#include "platform/usb_devices.h"

namespace tarnivel::platform {

struct MachineSources {
  std::shared_ptr<InterfaceList> interfaces;
  std::shared_ptr<DiskSerials> disks;
  std::shared_ptr<MachineSerialSource> machine_serial;
  std::shared_ptr<HostNames> host_names;
  std::shared_ptr<Clock> clock;
};

struct Services {
  std::shared_ptr<Desktop> desktop;
  std::shared_ptr<MessageBoxes> message_boxes;
  std::shared_ptr<PrivilegedRunner> privileged_runner;
  std::shared_ptr<UsbDevices> usb_devices;
  MachineSources machine;
};

}  // namespace tarnivel::platform
