/*
 * Checks the Linux readers of machine facts against files the tests write into a temporary folder
 * and against this machine's own sources. Each reader is built on a path, so a case only needs new
 * contents at the same path. The machine-info parser gets shell-quoted assignments, the DMI serial
 * reader gets padded and missing paths, and the interface list and the identifier functions get
 * this machine's real data. All machine-info cases share one TempDir and rewrite the same file in
 * turn.
 */
#include "platform/linux/machine_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "identity/machine_identifiers.h"
#include "platform/linux/linux_services.h"
#include "tests/support/temp_home.h"

namespace tarnivel::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Each case is a whole file and the pretty name it must yield. Quoting is undone as a shell would:
// inside double quotes a backslash is removed only before a quote, a backslash or a dollar, so \n
// stays as two characters. Spaces round the key and the value are dropped, a later assignment
// wins, and commented or lookalike keys give an empty name.
TEST(MachineInfo, PrettyHostNameUndoesShellQuoting) {
  const struct {
    std::string contents;
    std::string pretty_name;
  } cases[] = {
      {"PRETTY_HOSTNAME=\"Lennart's Laptop\"\n", "Lennart's Laptop"},
      {"PRETTY_HOSTNAME='B\xC3\xBCro \"PC\"'\n", "B\xC3\xBCro \"PC\""},
      {"ICON_NAME=computer-laptop\nPRETTY_HOSTNAME=Plain\\ name\nCHASSIS=laptop\n", "Plain name"},
      {"PRETTY_HOSTNAME=\"a \\\"quoted\\\" \\\\ name \\$x \\n\"", "a \"quoted\" \\ name $x \\n"},
      {"# PRETTY_HOSTNAME=commented\nPRETTY_HOSTNAME_OLD=other\nICON_NAME=computer\n", ""},
      {"  PRETTY_HOSTNAME = spaced  \n", "spaced"},
      {"PRETTY_HOSTNAME=first\nPRETTY_HOSTNAME=second\n", "second"},
      {"", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contents);
    WriteFile(dir.path() + "/machine-info", c.contents);
    EXPECT_EQ(MachineInfoHostNames(dir.path() + "/machine-info").PrettyHostName(), c.pretty_name);
  }
  // A missing file gives an empty pretty name, yet HostName still returns a non-empty name, so the
  // host name does not depend on this file existing.
  EXPECT_EQ(MachineInfoHostNames(dir.path() + "/missing").PrettyHostName(), "");
  EXPECT_FALSE(MachineInfoHostNames(dir.path() + "/missing").HostName().empty());
}

TEST(DmiSerial, ReadsTheFileWithoutPaddingAndIsEmptyWhenMissing) {
  TempDir dir;
  // Spaces and the newline around the value are trimmed, while the spaces inside it are kept.
  WriteFile(dir.path() + "/product_serial", "  VMware-56 4d 12  \n");
  EXPECT_EQ(DmiMachineSerial(dir.path() + "/product_serial").Read(), "VMware-56 4d 12");
  EXPECT_EQ(DmiMachineSerial(dir.path() + "/none").Read(), "");
  EXPECT_EQ(DmiMachineSerial(dir.path()).Read(), "") << "a folder is not a serial number";
}

// Needs a real loopback on the machine running the test: at least one IPv4 loopback entry starting
// with 127. must be listed.
TEST(InterfaceAddresses, ThisMachineListsItsLoopback) {
  const std::vector<InterfaceAddress> addresses = GetifaddrsInterfaceList().Read();
  const bool loopback_ipv4 =
      std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& address) {
        return address.loopback && address.family == InterfaceAddress::Family::kIPv4 &&
               address.ipv4.rfind("127.", 0) == 0;
      });
  EXPECT_TRUE(loopback_ipv4);
  for (const InterfaceAddress& address : addresses) {
    // Link-layer addresses are only bounded at 8 bytes, so entries longer than a 6-byte hardware
    // address still pass.
    if (address.family == InterfaceAddress::Family::kLink) {
      EXPECT_LE(address.link_address.size(), 8u) << address.name;
    }
  }
}

// This machine's real sources: whatever they find, every identifier answers and the fingerprint
// has its form and stays the same.
TEST(ThisMachine, EveryIdentifierAnswersAndTheFingerprintIsStable) {
  const MachineSources machine = LinuxMachineSources();
  // Only these two must be non-empty or present. The board and disk serial calls are only required
  // to return on whatever this machine has.
  EXPECT_FALSE(getidenry(machine).empty());
  EXPECT_TRUE(GetCPUID().has_value());
  getmbsn(machine);
  GetHDSN(machine);
  getharddisksn(machine);
  const std::string ip_list = GetOnlyIPList(machine);
  EXPECT_EQ(ip_list.find("127."), std::string::npos) << "loopback is never listed";
  const std::string nic_info = GetNicInfo(machine);
  // The NIC list is zero or more entries separated by semicolons, each either empty or six
  // lowercase hex pairs joined by dashes, for example 00-1a-2b-3c-4d-5e;;0a-0b-0c-0d-0e-0f.
  EXPECT_TRUE(std::regex_match(
      nic_info, std::regex("([0-9a-f]{2}(-[0-9a-f]{2}){5})?(;([0-9a-f]{2}(-[0-9a-f]{2}){5})?)*")))
      << nic_info;
  // The fingerprint may be empty; otherwise it is 40 lowercase hex characters, and a second call
  // on the same sources must return it unchanged.
  const std::string fingerprint = getuuid(machine);
  EXPECT_TRUE(fingerprint.empty() || std::regex_match(fingerprint, std::regex("[0-9a-f]{40}")))
      << fingerprint;
  EXPECT_EQ(getuuid(machine), fingerprint);
}

}  // namespace
}  // namespace tarnivel::platform
