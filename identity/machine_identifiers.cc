/*
 * Builds the machine identifiers from the platform sources in MachineSources and the processor's
 * identification words. Interface lists are keyed by name in std::map, so every list comes out in
 * name order, and GetNicInfo takes its names from the IPv4 list so both lists line up entry for
 * entry. Disk serials come from walking up each whole disk's device chain, with OfferedSerial
 * preferring udev over sysfs. getuuid hashes the MAC list with the first disk's serial and the
 * processor summary.
 */
#include "identity/machine_identifiers.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <map>
#include <vector>

#include "base/digest.h"
#include "identity/processor_identification.h"
#include "platform/services.h"

namespace tarnivel {
namespace {

using platform::InterfaceAddress;

constexpr int kDiskCount = 20;
constexpr size_t kMacLength = 6;

// A separator goes before a value whenever the text so far is non-empty: an empty value at the
// front vanishes, one further on leaves a doubled or trailing separator.
std::string JoinByName(const std::map<std::string, std::string>& values_by_name,
                       const std::string& separator) {
  std::string text;
  for (const auto& [name, value] : values_by_name) {
    if (!text.empty()) text += separator;
    text += value;
  }
  return text;
}

bool CountsForAddresses(const InterfaceAddress& address) {
  return address.up && !address.loopback && address.family == InterfaceAddress::Family::kIPv4;
}

// std::map orders std::string keys by their bytes (unsigned), which is the order wanted here.
std::map<std::string, std::string> LastIPv4ByInterface(
    const std::vector<InterfaceAddress>& addresses) {
  std::map<std::string, std::string> by_name;
  for (const InterfaceAddress& address : addresses) {
    if (CountsForAddresses(address)) by_name[address.name] = address.ipv4;
  }
  return by_name;
}

// Reads bytes 0 to 5, so callers must pass at least six bytes; GetNicInfo passes only exactly six.
// The buffer holds six two-digit groups and five dashes (17 characters) plus the NUL.
std::string MacText(const std::vector<unsigned char>& bytes) {
  std::array<char, 18> text{};
  std::snprintf(text.data(), text.size(), "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1],
                bytes[2], bytes[3], bytes[4], bytes[5]);
  return text.data();
}

// The serial a device offers: the udev property, else the sysfs attribute, preferring a
// non-empty one; no value when it has neither.
std::optional<std::string> OfferedSerial(const platform::DeviceSerial& device) {
  if (device.udev_property && !device.udev_property->empty()) return device.udev_property;
  if (device.sysfs_attribute && !device.sysfs_attribute->empty()) return device.sysfs_attribute;
  // With both empty, the empty udev value is returned rather than none: udev "" and no sysfs value
  // gives "", which GetHDSN keeps apart from no serial.
  return device.udev_property ? device.udev_property : device.sysfs_attribute;
}

std::string FirstNonEmptySerial(platform::DiskSerials& disks, const std::string& disk) {
  std::string serial;
  disks.WalkUp(disk, [&serial](const platform::DeviceSerial& device) {
    serial = OfferedSerial(device).value_or(std::string());
    // Returning true keeps walking, so the walk stops at the first non-empty serial; a chain that
    // ends without one leaves serial empty.
    return serial.empty();
  });
  return serial;
}

std::string Sha1Hex(const std::string& input) {
  Digest sha1(EVP_sha1());
  sha1.Update(input.data(), input.size());
  // Empty text when the digest cannot be finished.
  return sha1.FinishHex().value_or(std::string());
}

}  // namespace

std::string getidenry(const platform::MachineSources& machine) {
  return std::to_string(machine.clock->Now());
}

std::string getmbsn(const platform::MachineSources& machine) {
  return machine.machine_serial->Read();
}

std::optional<std::string> GetCPUID() {
  const ProcessorIdentification id = ReadProcessorIdentification();
  return FormatCpuSummary(id.vendor, id.features, id.signature, id.leaf3_edx, id.leaf3_ecx);
}

std::string FormatCpuSummary(const std::string& vendor, uint32_t features, uint32_t signature,
                             uint32_t leaf3_edx, uint32_t leaf3_ecx) {
  std::array<char, 48> ids{};
  // The format yields 41 characters plus the NUL, within the 48 reserved.
  std::snprintf(ids.data(), ids.size(), "-%08X]:ID[%08X-%08X-%08X]", features, signature, leaf3_edx,
                leaf3_ecx);
  // The vendor is a C text: it ends at a NUL byte, as %s would end it.
  return "Vendor[" + std::string(vendor.c_str()) + ids.data();
}

std::optional<std::string> GetHDSN(const platform::MachineSources& machine) {
  platform::DiskSerials& disks = *machine.disks;
  const std::vector<std::string> names = disks.WholeDisks();
  if (names.empty()) return std::nullopt;
  std::optional<std::string> serial;
  disks.WalkUp(names.front(), [&serial](const platform::DeviceSerial& device) {
    serial = OfferedSerial(device);
    // Unlike FirstNonEmptySerial, this stops at the first device carrying any serial, even an
    // empty one.
    return !serial.has_value();
  });
  return serial;
}

std::string getharddisksn(const platform::MachineSources& machine) {
  platform::DiskSerials& disks = *machine.disks;
  const std::vector<std::string> names = disks.WholeDisks();
  std::string serials;
  // No separator, so an empty serial adds nothing and disks past the twentieth are ignored.
  for (size_t i = 0; i < names.size() && i < kDiskCount; ++i) {
    serials += FirstNonEmptySerial(disks, names[i]);
  }
  return serials;
}

std::string GetOnlyIPList(const platform::MachineSources& machine) {
  return JoinByName(LastIPv4ByInterface(machine.interfaces->Read()), ",");
}

std::string GetNicInfo(const platform::MachineSources& machine) {
  const std::vector<InterfaceAddress> addresses = machine.interfaces->Read();
  std::map<std::string, std::string> mac_by_name;
  // operator[] gives each reported interface an empty slot, so one without a suitable link entry
  // still yields an empty value.
  for (const auto& [name, ipv4] : LastIPv4ByInterface(addresses)) mac_by_name[name];
  for (const InterfaceAddress& address : addresses) {
    if (address.family != InterfaceAddress::Family::kLink || !address.up || address.loopback ||
        address.link_address.size() != kMacLength) {
      continue;
    }
    auto noted = mac_by_name.find(address.name);
    // find, not operator[], so an interface with a hardware address but no IPv4 entry is not
    // added.
    if (noted != mac_by_name.end()) noted->second = MacText(address.link_address);
  }
  return JoinByName(mac_by_name, ";");
}

std::string getuuid(const platform::MachineSources& machine) {
  const std::optional<std::string> disk_serial = GetHDSN(machine);
  const std::optional<std::string> processor = GetCPUID();
  std::string input = GetNicInfo(machine);
  // An empty MAC list and no disk serial gives empty input and so an empty identifier; with no
  // disk serial the MAC list alone is hashed.
  if (disk_serial && processor) input += *disk_serial + *processor;
  return input.empty() ? std::string() : Sha1Hex(input);
}

}  // namespace tarnivel
