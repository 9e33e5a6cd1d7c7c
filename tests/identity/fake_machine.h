// A machine described in the test: its interface list, disks with their parent chains, firmware
// serial, host names and clock, as machine sources to hand to the identifiers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

namespace tarnivel::testing {

struct FakeMachineState {
  std::vector<platform::InterfaceAddress> interfaces;
  // Each disk's devices from the disk itself up to the root.
  std::map<std::string, std::vector<platform::DeviceSerial>> disks;
  std::string machine_serial;
  std::string pretty_host_name;
  std::string host_name;
  int64_t now = 1'700'000'000;
  int devices_visited = 0;
};

class FakeMachine {
 public:
  FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  FakeMachineState* operator->() { return state_.get(); }
  FakeMachineState& state() { return *state_; }
  const platform::MachineSources& sources() const { return sources_; }

 private:
  std::shared_ptr<FakeMachineState> state_;
  platform::MachineSources sources_;
};

// Interface list entries.
platform::InterfaceAddress IPv4(const std::string& name, const std::string& address, bool up = true,
                                bool loopback = false);
platform::InterfaceAddress Link(const std::string& name, std::vector<unsigned char> bytes,
                                bool up = true, bool loopback = false);
platform::InterfaceAddress IPv6(const std::string& name);
platform::InterfaceAddress NoAddress(const std::string& name);

// Devices on a disk's chain.
platform::DeviceSerial NoSerial();
platform::DeviceSerial UdevSerial(const std::string& value);
platform::DeviceSerial AttributeSerial(const std::string& value);

// 40 lower-case hex digits of the SHA-1 of `text`.
std::string Sha1HexOf(const std::string& text);

}  // namespace tarnivel::testing
