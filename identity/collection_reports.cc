// The "Getcollect" and "Getdeviceinfo" prompts: the usage record and the device record.
#include <json/value.h>

#include <cstdint>
#include <cstdlib>

#include "identity/machine_identifiers.h"
#include "local/compact_json.h"
#include "local/settings_store.h"
#include "local/system_probes.h"
#include "platform/machine_sources.h"
#include "shell/bridge_handlers.h"

namespace tarnivel {
namespace {

constexpr char kLastStartSetting[] = "laststart";
constexpr char kSystemName[] = "Linux";
// A collection within this many seconds of the previous one does not count as a new day's.
constexpr int64_t kVitalitySeconds = 86401;

// The stored time is read the way atoi reads (blanks, sign, leading digits; 0 when there are
// none), but into 64 bits: times after 2038 must not wrap round.
int64_t StoredSeconds(const std::string& text) {
  return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// "1" for the first collection, or the first more than a day after the previous one; a stored
// time in the future (the clock was set back) counts as recent.
std::string Vitality(int64_t now, const std::string& last_start) {
  if (last_start.empty()) return "1";
  // Compared as last > now - limit so that no stored value can overflow the subtraction.
  return StoredSeconds(last_start) > now - kVitalitySeconds ? "0" : "1";
}

std::string DeviceName() {
  platform::HostNames& names = platform::GetHostNames();
  std::string name = names.PrettyHostName();
  return name.empty() ? names.HostName() : name;
}

}  // namespace

namespace prompt_requests {

std::optional<std::string> Getcollect(const std::string& external_ip) {
  const int64_t now = platform::GetClock().Now();
  std::string last_start;
  GetSetting(kLastStartSetting, last_start);

  Json::Value record(Json::objectValue);
  record["uuid"] = getuuid();
  record["ip"] = GetOnlyIPList();
  record["mac"] = GetNicInfo();
  record["ov"] = GetMacos();
  record["sv"] = GetUserAgent();
  record["action"] = "1";
  record["identify"] = getidenry();
  record["externalip"] = external_ip;
  record["vitality"] = Vitality(now, last_start);
  ModifyType(kLastStartSetting, std::to_string(now));
  record["ovdetails"] = kSystemName;
  return CompactRecordText(record);
}

std::optional<std::string> Getdeviceinfo() {
  const std::string device_name = DeviceName();

  Json::Value record(Json::objectValue);
  record["device_id"] = getuuid();
  record["device_name"] = device_name;
  record["device_type"] = kSystemName;
  record["device_ip"] = GetOnlyIPList();
  // The record has always had an IPv6 member, filled with the IPv4 list; the page expects both.
  record["device_ipv6"] = GetOnlyIPList();
  record["os"] = GetMacos();
  record["mac"] = GetNicInfo();
  record["disk"] = getharddisksn();
  record["sn"] = getmbsn();
  return CompactRecordText(record);
}

}  // namespace prompt_requests
}  // namespace tarnivel
