// Both records through the real tarnivel-bridge on this machine's sources.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <regex>

#include "settings/settings_store.h"
#include "tests/support/bridge_session.h"
#include "tests/support/temp_home.h"

namespace tarnivel {
namespace {

using testing::PromptRequest;
using testing::RunBridge;

// A parse failure is recorded with the offending text, but the test goes on with whatever value
// the reader left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
  return value;
}

// The member names in the order the text writes them.
std::vector<std::string> NamesAsWritten(const std::string& text) {
  std::vector<std::string> names;
  // Matches only members whose value is a string, and only names made of lower-case letters,
  // digits and underscores, in the order they appear.
  const std::regex member("\"([a-z0-9_]+)\":\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), member);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

TEST(CollectionBridgeSession, AnswersBothRecordsAndRemembersTheCollection) {
  testing::TempHome home;
  // Five requests are sent in order: a collection whose argument contains '%', device info, a
  // collection without an argument, a collection whose argument has no '%', and a request name in
  // lower case.
  const testing::BridgeResult result =
      RunBridge({PromptRequest("Getcollect", "198.51.100.4%ignored%parts"),
                 PromptRequest("Getdeviceinfo"), PromptRequest("Getcollect"),
                 PromptRequest("Getcollect", "no-percent"), PromptRequest("getcollect")});
  ASSERT_EQ(result.exit_status, 0) << result.diagnostics;
  const std::vector<Json::Value> answers = result.Answers();
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_TRUE(answers[4].isNull()) << "names are compared exactly";

  const std::vector<std::string> collect_members{
      "action", "externalip", "identify", "ip", "mac", "ov", "ovdetails", "sv", "uuid", "vitality"};
  // The external IP is the argument up to its first '%', empty when there is no argument, and the
  // whole argument when it has no '%'.
  const std::string externalips[] = {"198.51.100.4", "", "no-percent"};
  // Only the first collection in a fresh home reports a new day; the later ones find a recent
  // stored time.
  const std::string vitalities[] = {"1", "0", "0"};
  // Positions of the three Getcollect answers within answers.
  const size_t collects[] = {0, 2, 3};
  for (size_t i = 0; i < 3; ++i) {
    const std::string text = answers[collects[i]].asString();
    SCOPED_TRACE(text);
    // The member names must appear in this exact sorted order, not just be present.
    EXPECT_EQ(NamesAsWritten(text), collect_members);
    // Nothing may follow the closing brace of the record.
    EXPECT_EQ(text.back(), '}');
    const Json::Value record = Parse(text);
    EXPECT_EQ(record["externalip"], externalips[i]);
    EXPECT_EQ(record["vitality"], vitalities[i]);
    EXPECT_EQ(record["action"], "1");
    EXPECT_EQ(record["ovdetails"], "Linux");
    EXPECT_TRUE(std::regex_match(record["identify"].asString(), std::regex("[0-9]+")));
  }

  const std::string device_text = answers[1].asString();
  EXPECT_EQ(NamesAsWritten(device_text),
            (std::vector<std::string>{"device_id", "device_ip", "device_ipv6", "device_name",
                                      "device_type", "disk", "mac", "os", "sn"}));
  const Json::Value device = Parse(device_text);
  const Json::Value collect = Parse(answers[0].asString());
  EXPECT_EQ(device["device_type"], "Linux");
  // The device record repeats the IP list as its IPv6 member and shares its IP, MAC, id and OS
  // values with the collection record.
  EXPECT_EQ(device["device_ip"], device["device_ipv6"]);
  EXPECT_EQ(device["device_ip"], collect["ip"]);
  EXPECT_EQ(device["device_id"], collect["uuid"]);
  EXPECT_EQ(device["mac"], collect["mac"]);
  EXPECT_EQ(device["os"], collect["ov"]);

  std::string last_start;
  GetSetting("laststart", last_start);
  // Each collection stores its time, so after the session laststart holds the identify value of
  // the last Getcollect, answers[3].
  EXPECT_EQ(last_start, Parse(answers[3].asString())["identify"].asString());
}

}  // namespace
}  // namespace tarnivel
