/*
 * Table-driven tests of the machine identifier functions over a FakeMachine. They cover how IP and
 * MAC lists are filtered and joined, disk-serial walks up parent chains, the SHA-1 fingerprint,
 * processor summary formatting, and the identifiers taken from the clock and the firmware. Each
 * case builds a fresh FakeMachine, so its state and devices_visited counter start clean. The
 * expected values spell out the joining and stopping rules, including their odd separators.
 */
#include "identity/machine_identifiers.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/identity/fake_machine.h"

namespace tarnivel {
namespace {

using testing::AttributeSerial;
using testing::FakeMachine;
using testing::IPv4;
using testing::IPv6;
using testing::Link;
using testing::NoAddress;
using testing::NoSerial;
using testing::UdevSerial;

// Raw MAC bytes, paired below with their text form: lower-case hex pairs joined by hyphens.
const std::vector<unsigned char> kMacA{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
const std::vector<unsigned char> kMacB{0xAC, 0xDE, 0x48, 0x00, 0x11, 0x22};
constexpr char kMacAText[] = "02-00-5e-10-00-01";
constexpr char kMacBText[] = "ac-de-48-00-11-22";

struct InterfaceCase {
  const char* what;
  std::vector<platform::InterfaceAddress> interfaces;
  std::string ip_list;
  std::string nic_info;
};

// Only interfaces that are up, not loopback and have an IPv4 address are listed, in byte order of
// name, with a later IPv4 on the same interface replacing an earlier one. IPs are joined by ','
// and MACs by ';'. An empty leading MAC disappears, while an empty MAC after a real one still adds
// its separator, as in eth0 with a MAC followed by tun0 without one giving "02-00-5e-10-00-01;".
TEST(InterfaceLists, AddressesAndMacsFollowTheSkipAndJoiningRules) {
  const InterfaceCase cases[] = {
      {"two IPv4 addresses on one interface: the later one counts",
       {IPv4("en0", "10.0.0.1"), Link("en0", kMacA), IPv4("en1", "10.0.1.1"),
        IPv4("en0", "10.0.0.2"), Link("en1", kMacB)},
       "10.0.0.2,10.0.1.1",
       std::string(kMacAText) + ";" + kMacBText},
      {"a tunnel without a MAC after an interface with one leaves a trailing separator",
       {IPv4("eth0", "192.168.1.5"), Link("eth0", kMacA), IPv4("tun0", "10.8.0.2"),
        Link("tun0", {})},
       "192.168.1.5,10.8.0.2",
       std::string(kMacAText) + ";"},
      {"an empty MAC first vanishes, one between two MACs doubles the separator",
       {IPv4("a-tun", "10.9.0.1"), IPv4("eth0", "10.0.0.1"), Link("eth0", kMacA),
        IPv4("sit0", "10.7.0.1"), Link("sit0", {10, 7, 0, 1}), IPv4("wlan0", "10.0.0.9"),
        Link("wlan0", kMacB)},
       "10.9.0.1,10.0.0.1,10.7.0.1,10.0.0.9",
       std::string(kMacAText) + ";;" + kMacBText},
      {"no interface up",
       {IPv4("lo", "127.0.0.1", true, true), Link("lo", {0, 0, 0, 0, 0, 0}, true, true),
        IPv4("eth0", "192.168.1.5", false), Link("eth0", kMacA, false)},
       "",
       ""},
      {"no interfaces at all", {}, "", ""},
      {"IPv6-only, address-less and MAC-only interfaces are not listed",
       {IPv6("eth1"), NoAddress("ppp0"), Link("eth2", kMacB), IPv4("eth3", "172.16.0.3"),
        IPv6("eth3"), Link("eth3", kMacA)},
       "172.16.0.3",
       kMacAText},
      {"a link entry that is down gives its interface an empty MAC",
       {IPv4("eth0", "10.0.0.1"), Link("eth0", kMacA), IPv4("eth1", "10.0.0.2"),
        Link("eth1", kMacB, false)},
       "10.0.0.1,10.0.0.2",
       std::string(kMacAText) + ";"},
      {"names in byte order: upper case first, eth10 before eth2, non-ASCII last",
       {IPv4("eth2", "10.0.0.2"), IPv4("\xC3\xA9th0", "10.0.0.4"), IPv4("eth10", "10.0.0.10"),
        IPv4("Wi0", "10.0.0.3")},
       "10.0.0.3,10.0.0.10,10.0.0.2,10.0.0.4",
       ""},
  };
  // A fresh machine for each case, so the previous case's interfaces never carry over.
  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine;
    machine->interfaces = c.interfaces;
    EXPECT_EQ(GetOnlyIPList(machine.sources()), c.ip_list);
    EXPECT_EQ(GetNicInfo(machine.sources()), c.nic_info);
  }
}

struct DiskCase {
  const char* what;
  std::map<std::string, std::vector<platform::DeviceSerial>> disks;
  std::optional<std::string> first_disk;
  std::string all_disks;
};

// GetHDSN walks only the first disk's chain. It gives nullopt when no serial is found there, and
// "" when the first value found is empty. getharddisksn joins each disk's first non-empty serial
// with no separator, skipping disks without one.
TEST(DiskSerials, FirstDiskAndAllDisksWalkUpTheirParents) {
  // A disk under a reader whose serial sits on the third device of the chain; both disks below
  // share this chain.
  const std::vector<platform::DeviceSerial> usb_reader{NoSerial(), NoSerial(),
                                                       AttributeSerial("READER-7"), NoSerial()};
  std::map<std::string, std::vector<platform::DeviceSerial>> many;
  std::string first_twenty;
  // Builds 21 disks, sda to su, each with a serial ending in '/'. Only the first 20 in name order
  // should be joined, so S20/ is left out.
  for (int i = 0; i < 21; ++i) {
    const std::string name = "sd" + std::string(1, static_cast<char>('a' + i));
    many[name] = {UdevSerial("S" + std::to_string(i) + "/")};
    if (i < 20) first_twenty += "S" + std::to_string(i) + "/";
  }
  const DiskCase cases[] = {
      {"no disks", {}, std::nullopt, ""},
      {"a first disk without any serial up its chain",
       {{"nvme0n1", {NoSerial(), NoSerial()}}, {"sda", {UdevSerial("WD-WX31")}}},
       std::nullopt,
       "WD-WX31"},
      {"two disks sharing one parent both give its serial",
       {{"sdb", usb_reader}, {"sdc", usb_reader}},
       "READER-7",
       "READER-7READER-7"},
      {"an empty serial ends the first disk's walk but not the walk for the list",
       {{"vda", {AttributeSerial(""), AttributeSerial("VIRTIO-9")}}},
       "",
       "VIRTIO-9"},
      {"the udev property before the attribute, unless it is empty",
       {{"sda", {{"SATA-1", "ATTR-1"}}}, {"sdb", {{"", "ATTR-2"}}}},
       "SATA-1",
       "SATA-1ATTR-2"},
      {"only disks 0 to 19 count", many, "S0/", first_twenty},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine;
    machine->disks = c.disks;
    EXPECT_EQ(GetHDSN(machine.sources()), c.first_disk);
    EXPECT_EQ(getharddisksn(machine.sources()), c.all_disks);
  }
}

// The chain is no serial, an empty attribute, A, then B. The first-disk walk stops at the empty
// value after 2 visits. The list walk passes over that value and stops at A after 3 visits, never
// touching B.
TEST(DiskSerials, WalksStopAtTheFirstUsableValue) {
  FakeMachine machine;
  machine->disks = {{"sda", {NoSerial(), AttributeSerial(""), UdevSerial("A"), UdevSerial("B")}}};
  EXPECT_EQ(GetHDSN(machine.sources()), "");
  EXPECT_EQ(machine->devices_visited, 2);
  machine->devices_visited = 0;
  EXPECT_EQ(getharddisksn(machine.sources()), "A");
  EXPECT_EQ(machine->devices_visited, 3);
}

// The hash input is the MAC list, followed by the disk serial and processor summary only when the
// first disk reports a serial, even an empty one. When there is nothing to hash, the result is ""
// rather than the digest of an empty string.
TEST(Fingerprint, HashesTheMacsThenDiskAndProcessorWhenBothArePresent) {
  // Read once from the real processor, since GetCPUID takes no machine sources.
  const std::string processor = GetCPUID().value();
  struct Case {
    const char* what;
    std::vector<platform::InterfaceAddress> interfaces;
    std::map<std::string, std::vector<platform::DeviceSerial>> disks;
    std::string expected;
  };
  const std::vector<platform::InterfaceAddress> one_nic{IPv4("eth0", "10.0.0.1"),
                                                        Link("eth0", kMacA)};
  const Case cases[] = {
      // SHA-1 of "02-00-5e-10-00-01", worked out apart from this code.
      {"no disk serial: the MACs alone",
       one_nic,
       {{"sda", {NoSerial()}}},
       "e4181839fdc7d83136a30a6a21955d8e17491056"},
      {"no disk serial and no interface: empty", {}, {{"sda", {NoSerial()}}}, ""},
      {"no interface up: disk and processor",
       {IPv4("eth0", "10.0.0.1", false)},
       {{"sda", {UdevSerial("WD-1")}}},
       testing::Sha1HexOf("WD-1" + processor)},
      {"everything",
       one_nic,
       {{"sda", {UdevSerial("WD-1")}}},
       testing::Sha1HexOf(kMacAText + std::string("WD-1") + processor)},
      {"an empty first-disk serial still brings the processor in",
       one_nic,
       {{"sda", {AttributeSerial(""), UdevSerial("WD-1")}}},
       testing::Sha1HexOf(kMacAText + processor)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine machine;
    machine->interfaces = c.interfaces;
    machine->disks = c.disks;
    EXPECT_EQ(getuuid(machine.sources()), c.expected);
  }
}

TEST(ProcessorSummary, FormatsVendorAndWordsInUpperCaseHex) {
  // Each word is printed as eight upper-case hex digits with leading zeros, so 0x1a becomes
  // 0000001A.
  EXPECT_EQ(FormatCpuSummary("GenuineIntel", 0xBFEBFBFF, 0x000906EA, 0, 0x1a),
            "Vendor[GenuineIntel-BFEBFBFF]:ID[000906EA-00000000-0000001A]");
  // The 12-byte vendor string is cut at its first NUL, leaving "Odd".
  EXPECT_EQ(FormatCpuSummary(std::string("Odd\0Vendor!!", 12), 1, 2, 3, 4),
            "Vendor[Odd-00000001]:ID[00000002-00000003-00000004]");
}

TEST(ProcessorSummary, ThisProcessorAnswersTheSameEveryTime) {
  const std::optional<std::string> summary = GetCPUID();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(GetCPUID(), summary);
#if defined(__x86_64__) || defined(__i386__)
  // Only on x86 is the vendor known to be exactly 12 characters, so the shape is checked just
  // there.
  EXPECT_TRUE(std::regex_match(
      *summary, std::regex(R"(Vendor\[.{12}-[0-9A-F]{8}\]:ID\[[0-9A-F]{8}(-[0-9A-F]{8}){2}\])")))
      << *summary;
#endif
}

TEST(SimpleIdentifiers, ComeFromTheClockAndTheFirmware) {
  FakeMachine machine;
  // The identifier is the clock reading in decimal, with no 32-bit truncation.
  machine->now = 4'102'444'800;  // 2100-01-01: past the 32-bit range
  machine->machine_serial = "C02XK0ABJG5J";
  EXPECT_EQ(getidenry(machine.sources()), "4102444800");
  // The firmware serial is returned unchanged.
  EXPECT_EQ(getmbsn(machine.sources()), "C02XK0ABJG5J");
}

TEST(SimpleIdentifiers, AnEmptyMachineGivesNeutralResults) {
  // A default FakeMachine has no interfaces, disks or serial, so every identifier is empty and the
  // first-disk serial is absent.
  FakeMachine machine;
  EXPECT_EQ(GetOnlyIPList(machine.sources()), "");
  EXPECT_EQ(GetNicInfo(machine.sources()), "");
  EXPECT_EQ(GetHDSN(machine.sources()), std::nullopt);
  EXPECT_EQ(getharddisksn(machine.sources()), "");
  EXPECT_EQ(getmbsn(machine.sources()), "");
  EXPECT_EQ(getuuid(machine.sources()), "");
}

}  // namespace
}  // namespace tarnivel
