// This machine's interface list, firmware serial number, host names and clock.
#pragma once

#include <string>

#include "platform/machine_sources.h"

namespace tarnivel::platform {

// getifaddrs, with IPv4 and packet (link-layer) addresses.
class GetifaddrsInterfaceList final : public InterfaceList {
 public:
  std::vector<InterfaceAddress> Read() override;
};

// The DMI product serial; the kernel lets only root read it, so other users get empty text.
class DmiMachineSerial final : public MachineSerialSource {
 public:
  explicit DmiMachineSerial(std::string path = "/sys/class/dmi/id/product_serial")
      : path_(std::move(path)) {}
  std::string Read() override;

 private:
  std::string path_;
};

// PRETTY_HOSTNAME of machine-info (what the desktop's settings call the device name) and the
// kernel's host name.
class MachineInfoHostNames final : public HostNames {
 public:
  explicit MachineInfoHostNames(std::string machine_info_path = "/etc/machine-info")
      : machine_info_path_(std::move(machine_info_path)) {}
  std::string PrettyHostName() override;
  std::string HostName() override;

 private:
  std::string machine_info_path_;
};

// The system's clock.
class SystemClock final : public Clock {
 public:
  int64_t Now() override;
};

// The value of one KEY=VALUE line of an environment-style file such as machine-info or
// os-release, with shell quoting undone; empty when the key is not there.
std::string EnvironmentFileValue(const std::string& path, const std::string& key);

}  // namespace tarnivel::platform
