/*
 * Implements the FakeMachine test double. It has one small adapter per platform source interface,
 * and each adapter holds the same shared FakeMachineState and reads it on every call. A test can
 * therefore change the state after handing out sources(), and the next call sees the change. The
 * file also provides builders for interface entries and device serials, plus a SHA-1 hex helper
 * used to build expected fingerprints.
 */
#include "tests/identity/fake_machine.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace tarnivel::testing {
namespace {

using State = std::shared_ptr<FakeMachineState>;

class FakeInterfaces final : public platform::InterfaceList {
 public:
  explicit FakeInterfaces(State state) : state_(std::move(state)) {}
  // Returns the whole list in the order the test wrote it, with no filtering.
  std::vector<platform::InterfaceAddress> Read() override { return state_->interfaces; }

 private:
  State state_;
};

class FakeDisks final : public platform::DiskSerials {
 public:
  explicit FakeDisks(State state) : state_(std::move(state)) {}
  // The names come from a std::map, so they are listed in byte order of the disk name.
  std::vector<std::string> WholeDisks() override {
    std::vector<std::string> names;
    for (const auto& [name, chain] : state_->disks) names.push_back(name);
    return names;
  }
  // An unknown disk visits nothing. Each device handed to visit is counted, including the one that
  // stops the walk, so devices_visited shows how far a walk went.
  void WalkUp(const std::string& disk,
              const std::function<bool(const platform::DeviceSerial&)>& visit) override {
    auto found = state_->disks.find(disk);
    if (found == state_->disks.end()) return;
    for (const platform::DeviceSerial& device : found->second) {
      ++state_->devices_visited;
      if (!visit(device)) return;
    }
  }

 private:
  State state_;
};

class FakeMachineSerial final : public platform::MachineSerialSource {
 public:
  explicit FakeMachineSerial(State state) : state_(std::move(state)) {}
  std::string Read() override { return state_->machine_serial; }

 private:
  State state_;
};

class FakeHostNames final : public platform::HostNames {
 public:
  explicit FakeHostNames(State state) : state_(std::move(state)) {}
  std::string PrettyHostName() override { return state_->pretty_host_name; }
  std::string HostName() override { return state_->host_name; }

 private:
  State state_;
};

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(State state) : state_(std::move(state)) {}
  int64_t Now() override { return state_->now; }

 private:
  State state_;
};

}  // namespace

// state_ is declared before sources_, so it is built first and every adapter receives the live
// shared state.
FakeMachine::FakeMachine()
    : state_(std::make_shared<FakeMachineState>()),
      sources_{
          .interfaces = std::make_shared<FakeInterfaces>(state_),
          .disks = std::make_shared<FakeDisks>(state_),
          .machine_serial = std::make_shared<FakeMachineSerial>(state_),
          .host_names = std::make_shared<FakeHostNames>(state_),
          .clock = std::make_shared<FakeClock>(state_),
      } {}

platform::InterfaceAddress IPv4(const std::string& name, const std::string& address, bool up,
                                bool loopback) {
  // Only ipv4 is filled in; the entry's other members keep their defaults.
  platform::InterfaceAddress entry{name, up, loopback, platform::InterfaceAddress::Family::kIPv4};
  entry.ipv4 = address;
  return entry;
}

platform::InterfaceAddress Link(const std::string& name, std::vector<unsigned char> bytes, bool up,
                                bool loopback) {
  platform::InterfaceAddress entry{name, up, loopback, platform::InterfaceAddress::Family::kLink};
  entry.link_address = std::move(bytes);
  return entry;
}

platform::InterfaceAddress IPv6(const std::string& name) {
  // A non-IPv4 address entry that carries no address; it is always up and not loopback.
  return {name, true, false, platform::InterfaceAddress::Family::kOther};
}

platform::InterfaceAddress NoAddress(const std::string& name) {
  return {name, true, false, platform::InterfaceAddress::Family::kNone};
}

platform::DeviceSerial NoSerial() {
  return {};
}
// The first member is the udev property and the second is the attribute; UdevSerial leaves the
// attribute empty.
platform::DeviceSerial UdevSerial(const std::string& value) {
  return {value, std::nullopt};
}
platform::DeviceSerial AttributeSerial(const std::string& value) {
  return {std::nullopt, value};
}

// EVP_Digest writes length bytes, 20 for SHA-1. Each byte is printed as two lower-case hex digits
// into a three-byte buffer that leaves room for the terminating NUL, giving 40 characters.
std::string Sha1HexOf(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    std::array<char, 3> pair{};
    std::snprintf(pair.data(), pair.size(), "%02x", digest[i]);
    hex += pair.data();
  }
  return hex;
}

}  // namespace tarnivel::testing
