// The "Getcollect" and "Getdeviceinfo" prompts: the usage record and the device record.
#include "identity/collection_reports.h"

#include <json/value.h>

#include <cstdint>
#include <cstdlib>

#include "base/json_text.h"
#include "identity/machine_identifiers.h"
#include "probes/system_probes.h"
#include "settings/settings_store.h"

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

std::string DeviceName(const platform::MachineSources& machine) {
  platform::HostNames& names = *machine.host_names;
  std::string name = names.PrettyHostName();
  return name.empty() ? names.HostName() : name;
}

}  // namespace

namespace prompt_requests {

std::optional<std::string> Getcollect(const platform::MachineSources& machine,
                                      const std::string& web_engine_version,
                                      const std::string& external_ip) {
  const int64_t now = machine.clock->Now();
  std::string last_start;
  GetSetting(kLastStartSetting, last_start);

  Json::Value record(Json::objectValue);
  record["uuid"] = getuuid(machine);
  record["ip"] = GetOnlyIPList(machine);
  record["mac"] = GetNicInfo(machine);
  record["ov"] = GetMacos();
  record["sv"] = web_engine_version;
  record["action"] = "1";
  record["identify"] = getidenry(machine);
  record["externalip"] = external_ip;
  record["vitality"] = Vitality(now, last_start);
  ModifyType(kLastStartSetting, std::to_string(now));
  record["ovdetails"] = kSystemName;
  return CompactJsonText(record);
}

std::optional<std::string> Getdeviceinfo(const platform::MachineSources& machine) {
  const std::string device_name = DeviceName(machine);

  Json::Value record(Json::objectValue);
  record["device_id"] = getuuid(machine);
  record["device_name"] = device_name;
  record["device_type"] = kSystemName;
  record["device_ip"] = GetOnlyIPList(machine);
  // The record has always had an IPv6 member, filled with the IPv4 list; the page expects both.
  record["device_ipv6"] = GetOnlyIPList(machine);
  record["os"] = GetMacos();
  record["mac"] = GetNicInfo(machine);
  record["disk"] = getharddisksn(machine);
  record["sn"] = getmbsn(machine);
  return CompactJsonText(record);
}

}  // namespace prompt_requests
}  // namespace tarnivel
