/*
 * Assembles platform::Services from small implementations that answer every call with nothing, a
 * refusal or a fixed value. Each one is held by a shared_ptr in the returned structure, so tests
 * drive the controller without touching the desktop, devices or the machine.
 */
#include "tests/support/quiet_services.h"

#include <cerrno>

namespace tarnivel::testing {
namespace {

class QuietDesktop final : public platform::Desktop {
 public:
  void OpenUri(const std::string&) override {}
  void OpenFile(const std::string&) override {}
  void OpenInTextEditor(const std::string&) override {}
};

class UnansweredBoxes final : public platform::MessageBoxes {
 public:
  // Always -1, with no box shown: the answer for a box closed without a choice.
  int Show(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return -1;
  }
};

class RefusingRunner final : public platform::PrivilegedRunner {
 public:
  // Authorisation always fails, and Run returns EPERM without running anything or calling the
  // output callback.
  bool Authorise() override { return false; }
  int Run(const platform::PrivilegedRun&, const std::function<void(std::string_view)>&) override {
    return EPERM;
  }
};

class NoUsbDevices final : public platform::UsbDevices {
 public:
  std::unique_ptr<platform::UsbDeviceWatch> Watch(GMainContext*, uint16_t, uint16_t,
                                                  DeviceAdded) override {
    // An empty watch is returned and the DeviceAdded callback is dropped, so it never fires.
    return std::make_unique<platform::UsbDeviceWatch>();
  }
};

class NoInterfaces final : public platform::InterfaceList {
 public:
  std::vector<platform::InterfaceAddress> Read() override { return {}; }
};

class NoDisks final : public platform::DiskSerials {
 public:
  std::vector<std::string> WholeDisks() override { return {}; }
  // The visitor is never called, so no serial is ever found.
  void WalkUp(const std::string&,
              const std::function<bool(const platform::DeviceSerial&)>&) override {}
};

class NoMachineSerial final : public platform::MachineSerialSource {
 public:
  std::string Read() override { return {}; }
};

class NoHostNames final : public platform::HostNames {
 public:
  std::string PrettyHostName() override { return {}; }
  std::string HostName() override { return {}; }
};

class StoppedClock final : public platform::Clock {
 public:
  // A fixed value, so anything derived from the time repeats from run to run.
  int64_t Now() override { return 1'700'000'000; }
};

}  // namespace

platform::Services QuietServices() {
  return {
      .desktop = std::make_shared<QuietDesktop>(),
      .message_boxes = std::make_shared<UnansweredBoxes>(),
      .privileged_runner = std::make_shared<RefusingRunner>(),
      .usb_devices = std::make_shared<NoUsbDevices>(),
      .machine =
          {
              .interfaces = std::make_shared<NoInterfaces>(),
              .disks = std::make_shared<NoDisks>(),
              .machine_serial = std::make_shared<NoMachineSerial>(),
              .host_names = std::make_shared<NoHostNames>(),
              .clock = std::make_shared<StoppedClock>(),
          },
  };
}

}  // namespace tarnivel::testing
