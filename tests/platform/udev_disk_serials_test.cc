// Runs under umockdev-wrapper: libudev sees the sysfs tree each test builds, not this machine's.
#include "platform/linux/udev_disk_serials.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <memory>

#include "base/glib_handles.h"
#include "identity/machine_identifiers.h"

namespace tarnivel::platform {
namespace {

// Each test gets a fresh testbed in SetUp. Tests that never call AddMachine therefore see no
// devices at all.
class UdevDiskSerialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_.reset(umockdev_testbed_new());
    // Checked after the testbed exists. Without the wrapper, UdevDiskSerials would read this
    // machine's devices instead of the testbed's.
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
  }

  // Adds a device and returns its sysfs path; `attributes` and `properties` are name/value
  // pairs.
  std::string Add(const char* subsystem, const char* name, const std::string& parent,
                  const std::vector<std::pair<const char*, const char*>>& attributes,
                  const std::vector<std::pair<const char*, const char*>>& properties) {
    // An empty parent adds a top-level device. The path is copied into the returned string while
    // path still holds it.
    GCharPtr path(umockdev_testbed_add_device(testbed_.get(), subsystem, name,
                                              parent.empty() ? nullptr : parent.c_str(), nullptr,
                                              nullptr));
    for (const auto& [attribute, value] : attributes) {
      umockdev_testbed_set_attribute(testbed_.get(), path.get(), attribute, value);
    }
    for (const auto& [property, value] : properties) {
      umockdev_testbed_set_property(testbed_.get(), path.get(), property, value);
    }
    return path.get();
  }

  std::string AddDisk(const char* name, const std::string& parent,
                      std::vector<std::pair<const char*, const char*>> properties = {}) {
    // Every disk gets DEVTYPE=disk, which separates it from the partition added with
    // DEVTYPE=partition.
    properties.emplace_back("DEVTYPE", "disk");
    return Add("block", name, parent, {}, properties);
  }

  // A typical machine: a SATA disk whose serial only udev knows, an NVMe namespace whose
  // subsystem carries the serial attribute, two card-reader slots behind one USB device, a
  // partition and a loop device.
  void AddMachine() {
    const std::string sata_port = Add("scsi", "0:0:0:0", "", {}, {});
    const std::string sda = AddDisk("sda", sata_port, {{"ID_SERIAL_SHORT", "WD-WX31"}});
    Add("block", "sda1", sda, {}, {{"DEVTYPE", "partition"}});

    // With native multipath the namespace hangs below its subsystem, itself a virtual device.
    ASSERT_TRUE(
        umockdev_testbed_add_from_string(testbed_.get(),
                                         "P: /devices/virtual/nvme-subsystem/nvme-subsys0\n"
                                         "E: SUBSYSTEM=nvme-subsystem\n"
                                         "A: serial=S4EWNX0N123456      \\n\n"
                                         "\n"
                                         "P: /devices/virtual/nvme-subsystem/nvme-subsys0/nvme0n1\n"
                                         "E: SUBSYSTEM=block\n"
                                         "E: DEVTYPE=disk\n",
                                         nullptr));

    const std::string reader = Add("usb", "1-1", "", {{"serial", "READER-7"}}, {});
    const std::string slots = Add("scsi", "6:0:0:0", reader, {}, {});
    // sdc is added before sdb, so the name-ordered listing cannot just follow insertion order.
    // Both disks reach the reader's serial through the shared slots device.
    AddDisk("sdc", slots);
    AddDisk("sdb", slots);

    // loop0 is a virtual block disk and must stay out of the hardware disk list.
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed_.get(),
                                                 "P: /devices/virtual/block/loop0\n"
                                                 "E: SUBSYSTEM=block\n"
                                                 "E: DEVTYPE=disk\n",
                                                 nullptr));
  }

  // Collects every DeviceSerial that WalkUp passes for the disk, in the order given; the tests
  // read the disk itself as the first entry.
  std::vector<DeviceSerial> Chain(const std::string& disk) {
    std::vector<DeviceSerial> chain;
    UdevDiskSerials().WalkUp(disk, [&chain](const DeviceSerial& device) {
      chain.push_back(device);
      return true;
    });
    return chain;
  }

  GObjectPtr<UMockdevTestbed> testbed_;
};

TEST_F(UdevDiskSerialsTest, ListsWholeHardwareDisksInNameOrder) {
  AddMachine();
  // sda1 is a partition and loop0 is virtual, so four names remain, with nvme0n1 sorting before
  // the sd disks.
  EXPECT_EQ(UdevDiskSerials().WholeDisks(),
            (std::vector<std::string>{"nvme0n1", "sda", "sdb", "sdc"}));
}

TEST_F(UdevDiskSerialsTest, WalkReadsUdevPropertyAndTrimmedAttributeUpTheParents) {
  AddMachine();
  // sda's chain is the disk and its SCSI port. The udev property is found on the disk and absent
  // on the port.
  const std::vector<DeviceSerial> sda = Chain("sda");
  ASSERT_EQ(sda.size(), 2u);
  EXPECT_EQ(sda[0].udev_property, "WD-WX31");
  EXPECT_EQ(sda[1].udev_property, std::nullopt);

  // For the NVMe namespace the serial comes from its parent subsystem, without the padding and the
  // newline.
  const std::vector<DeviceSerial> nvme = Chain("nvme0n1");
  ASSERT_EQ(nvme.size(), 2u);
  EXPECT_EQ(nvme[0].sysfs_attribute, std::nullopt);
  EXPECT_EQ(nvme[1].sysfs_attribute, "S4EWNX0N123456");

  // An unknown disk name gives an empty chain rather than an error.
  EXPECT_TRUE(Chain("sdz").empty());
}

TEST_F(UdevDiskSerialsTest, IdentifiersReadThroughUdev) {
  AddMachine();
  const MachineSources machine{.disks = std::make_shared<UdevDiskSerials>()};
  // GetHDSN gives nvme0n1's serial, the first in name order. getharddisksn joins one serial per
  // whole disk in name order, so the reader's serial appears twice because sdb and sdc both reach
  // it.
  EXPECT_EQ(GetHDSN(machine), "S4EWNX0N123456");
  EXPECT_EQ(getharddisksn(machine), "S4EWNX0N123456WD-WX31READER-7READER-7");
}

TEST_F(UdevDiskSerialsTest, NoDisksGivesNothing) {
  // Without AddMachine the testbed is empty, so there are no disks, no single serial and an empty
  // joined string.
  EXPECT_TRUE(UdevDiskSerials().WholeDisks().empty());
  const MachineSources machine{.disks = std::make_shared<UdevDiskSerials>()};
  EXPECT_EQ(GetHDSN(machine), std::nullopt);
  EXPECT_EQ(getharddisksn(machine), "");
}

}  // namespace
}  // namespace tarnivel::platform
