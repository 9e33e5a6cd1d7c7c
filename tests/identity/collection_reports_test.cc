/*
 * Checks the two record builders, Getcollect and Getdeviceinfo, against a FakeMachine and a
 * temporary settings home. The outputs are compared byte for byte, with members in sorted order,
 * and the tests also cover the vitality flag worked out from the stored "laststart" time and which
 * builder stores that time. The fixture gives every test one interface with a MAC, a tunnel
 * without one, and the clock reading kNow. Tests change the shared state through machine_-> and
 * then call a builder with machine_.sources(). Member parses a record and reads back one string
 * member.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include "identity/collection_reports.h"
#include "identity/machine_identifiers.h"
#include "probes/system_probes.h"
#include "settings/settings_store.h"
#include "tests/identity/fake_machine.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::FakeMachine;
using testing::IPv4;
using testing::Link;
using testing::UdevSerial;

// The fixture's clock reading, in seconds; vitality cases are stated as offsets from it.
constexpr int64_t kNow = 1'700'000'000;

class CollectionReports : public ::testing::Test {
 protected:
  // The tunnel's Link entry has no bytes, so its MAC is empty; that is why every expected mac
  // member below ends in a lone ";" separator.
  CollectionReports() {
    machine_->now = kNow;
    machine_->interfaces = {IPv4("eth0", "10.0.0.1"),
                            Link("eth0", {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}),
                            IPv4("tun0", "10.8.0.2"), Link("tun0", {})};
  }

  // The string starts empty, so a test sees "" when GetSetting leaves it untouched.
  static std::string StoredLastStart() {
    std::string value;
    GetSetting("laststart", value);
    return value;
  }

  // Parse failures are recorded with the record text but do not stop the test; asString on a
  // missing or null member yields "".
  static std::string Member(const std::string& record, const std::string& name) {
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(record.data(), record.data() + record.size(), &value, nullptr))
        << record;
    return value[name].asString();
  }

  testing::TempHome home_;
  FakeMachine machine_;
};

// With an empty second argument the external IP passes through as given, and identify is the clock
// reading in decimal.
TEST_F(CollectionReports, CollectRecordHasEveryMemberInByteOrder) {
  // No disk serial: the fingerprint is the SHA-1 of the MAC list alone.
  EXPECT_EQ(prompt_requests::Getcollect(machine_.sources(), "", "203.0.113.7"),
            "{\"action\":\"1\",\"externalip\":\"203.0.113.7\",\"identify\":\"1700000000\","
            "\"ip\":\"10.0.0.1,10.8.0.2\",\"mac\":\"02-00-5e-10-00-01;\",\"ov\":\"" +
                GetMacos() +
                "\",\"ovdetails\":\"Linux\",\"sv\":\"\","
                "\"uuid\":\"71dd00462894de391adcad61d5543db2e0877ebb\",\"vitality\":\"1\"}");
  // Getcollect stores its own clock reading as laststart, which the next collection compares
  // against.
  EXPECT_EQ(StoredLastStart(), "1700000000");
}

// Vitality is "1" when the stored time is more than 86400 seconds before now or cannot be read,
// and "0" otherwise. For example, kNow-86400 is exactly a day and gives "0", while kNow-86401
// gives "1". A future time, leading digits followed by junk, and a leading space all still read as
// a recent time.
TEST_F(CollectionReports, VitalityCountsADayFromTheStoredTime) {
  const struct {
    int64_t now;
    std::string last_start;
    std::string vitality;
  } cases[] = {
      {kNow, "", "1"},
      {kNow, std::to_string(kNow - 10), "0"},
      {kNow, std::to_string(kNow - 86400), "0"},
      {kNow, std::to_string(kNow - 86401), "1"},
      {kNow, std::to_string(kNow + 3600), "0"},  // clock set back
      {kNow, "not a number", "1"},
      {kNow, "-5", "1"},
      {kNow, std::to_string(kNow - 10) + "s", "0"},  // leading digits count
      {kNow, " " + std::to_string(kNow - 10), "0"},
      {4'102'444'800, "4102444790", "0"},  // beyond 32 bits, in 2100
      {4'102'444'800, "1700000000", "1"},
      {kNow, "99999999999999999999999", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_start + " at " + std::to_string(c.now));
    machine_->now = c.now;
    // The setting is written again on every pass because each Getcollect call overwrites it with
    // c.now.
    ASSERT_TRUE(ModifyType("laststart", c.last_start));
    EXPECT_EQ(Member(prompt_requests::Getcollect(machine_.sources(), "", "").value(), "vitality"),
              c.vitality);
    // Whatever the stored value was, it ends up replaced by this case's clock reading.
    EXPECT_EQ(StoredLastStart(), std::to_string(c.now));
  }
}

// The first call starts with no stored time, so it reports a new day; ten seconds later the stored
// time is recent.
TEST_F(CollectionReports, SecondCollectionTenSecondsLaterIsNotANewDay) {
  EXPECT_EQ(Member(prompt_requests::Getcollect(machine_.sources(), "", "").value(), "vitality"),
            "1");
  // Changing the shared state is enough, because the sources read it on every call and need no
  // rebuilding.
  machine_->now += 10;
  const std::string second = prompt_requests::Getcollect(machine_.sources(), "", "").value();
  EXPECT_EQ(Member(second, "vitality"), "0");
  EXPECT_EQ(Member(second, "identify"), std::to_string(kNow + 10));
  EXPECT_EQ(StoredLastStart(), std::to_string(kNow + 10));
}

// The device record JSON-escapes the quotes in the pretty name but passes the non-ASCII bytes
// through. disk joins each disk's serial with no separator, taking sdb's attribute value because
// its udev value is absent. device_id hashes the MAC list as written, then the first disk's
// serial, then the processor summary.
TEST_F(CollectionReports, DeviceRecordHasEveryMemberInByteOrder) {
  machine_->pretty_host_name = "\xE5\xBC\xA0\xE4\xB8\x89\xE7\x9A\x84 \"Mac\"";  // 张三的 "Mac"
  machine_->host_name = "vm-01";
  machine_->disks = {{"sda", {UdevSerial("WD-1")}}, {"sdb", {{std::nullopt, "USB-2"}}}};
  machine_->machine_serial = "SN123";
  const std::string fingerprint = testing::Sha1HexOf("02-00-5e-10-00-01;WD-1" + GetCPUID().value());
  EXPECT_EQ(prompt_requests::Getdeviceinfo(machine_.sources()),
            "{\"device_id\":\"" + fingerprint +
                "\",\"device_ip\":\"10.0.0.1,10.8.0.2\",\"device_ipv6\":\"10.0.0.1,10.8.0.2\","
                "\"device_name\":\"\xE5\xBC\xA0\xE4\xB8\x89\xE7\x9A\x84 \\\"Mac\\\"\","
                "\"device_type\":\"Linux\",\"disk\":\"WD-1USB-2\","
                "\"mac\":\"02-00-5e-10-00-01;\",\"os\":\"" +
                GetMacos() + "\",\"sn\":\"SN123\"}");
  EXPECT_EQ(StoredLastStart(), "") << "only Getcollect records its time";
}

// With no pretty name set, device_name falls back to the plain host name.
TEST_F(CollectionReports, DeviceNameFallsBackToTheHostName) {
  machine_->host_name = "vm-01";
  EXPECT_EQ(Member(prompt_requests::Getdeviceinfo(machine_.sources()).value(), "device_name"),
            "vm-01");
}

// Without interfaces every address and MAC member is empty, and the fingerprint is built only from
// the disk serial and the processor summary.
TEST_F(CollectionReports, MachineWithoutNetworkGivesEmptyAddressMembers) {
  machine_->interfaces.clear();
  machine_->disks = {{"sda", {UdevSerial("WD-1")}}};
  const std::string device = prompt_requests::Getdeviceinfo(machine_.sources()).value();
  const std::string collect = prompt_requests::Getcollect(machine_.sources(), "", "").value();
  for (const auto& [record, member] : {std::pair{device, "device_ip"},
                                       {device, "device_ipv6"},
                                       {device, "mac"},
                                       {collect, "ip"},
                                       {collect, "mac"}}) {
    EXPECT_EQ(Member(record, member), "") << member;
  }
  EXPECT_EQ(Member(device, "device_id"), testing::Sha1HexOf("WD-1" + GetCPUID().value()));
}

}  // namespace
}  // namespace tarnivel
