// The two records of machine identifiers the page asks for.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

namespace tarnivel {

namespace prompt_requests {
// The usage record (uuid, addresses, versions, vitality); stores the time of this collection as
// "laststart".
std::optional<std::string> Getcollect(const platform::MachineSources& machine,
                                      const std::string& web_engine_version,
                                      const std::string& external_ip);
// The device record (identifiers, names, disks, serial number).
std::optional<std::string> Getdeviceinfo(const platform::MachineSources& machine);
}  // namespace prompt_requests

}  // namespace tarnivel
