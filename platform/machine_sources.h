// The machine facts that the device identifiers are built from. Each source is a small interface
// so that tests can hand in their own (platform/services.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnivel::platform {

// One entry of the system's interface address list (one address of one interface).
struct InterfaceAddress {
  enum class Family { kNone, kIPv4, kLink, kOther };

  std::string name;
  bool up = false;
  bool loopback = false;
  Family family = Family::kNone;
  std::string ipv4;                         // dotted decimal, for kIPv4
  std::vector<unsigned char> link_address;  // hardware address bytes, for kLink
};

class InterfaceList {
 public:
  virtual ~InterfaceList() = default;
  // Every entry in the order the system lists them; empty when the list cannot be read.
  virtual std::vector<InterfaceAddress> Read() = 0;
};

// What one device on a disk's way up to the root says about its serial number.
struct DeviceSerial {
  std::optional<std::string> udev_property;    // ID_SERIAL_SHORT
  std::optional<std::string> sysfs_attribute;  // "serial", surrounding blanks removed
};

class DiskSerials {
 public:
  virtual ~DiskSerials() = default;
  // The machine's whole disks (not partitions, not loop, RAM or mapper devices), in ascending
  // byte order of their names.
  virtual std::vector<std::string> WholeDisks() = 0;
  // Visits the disk's own device and then each parent, nearest first, until `visit` returns
  // false or the root has been passed. An unknown disk visits nothing.
  virtual void WalkUp(const std::string& disk,
                      const std::function<bool(const DeviceSerial&)>& visit) = 0;
};

class MachineSerialSource {
 public:
  virtual ~MachineSerialSource() = default;
  // The firmware's product serial number; empty when it cannot be read.
  virtual std::string Read() = 0;
};

class HostNames {
 public:
  virtual ~HostNames() = default;
  // The name the user gave the computer; empty when none is set.
  virtual std::string PrettyHostName() = 0;
  // The network host name; empty when it cannot be read.
  virtual std::string HostName() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual int64_t Now() = 0;
};

}  // namespace tarnivel::platform
