// Identifiers of the customer's computer for the collection records. Each is read anew on every
// call; a source that cannot be read gives empty text (or no value where the result is optional).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.h"

namespace tarnivel {

// The current time as decimal seconds since the epoch.
std::string getidenry(const platform::MachineSources& machine);

// The firmware's product serial number.
std::string getmbsn(const platform::MachineSources& machine);

// "Vendor[%s-%08X]:ID[%08X-%08X-%08X]" from the processor's identification; always present.
std::optional<std::string> GetCPUID();

// The serial number of the first whole disk: the value of the nearest device on its way up that
// carries a serial at all (possibly empty); no value when none does.
std::optional<std::string> GetHDSN(const platform::MachineSources& machine);

// The first non-empty serial up the chain of each of the whole disks 0 to 19, concatenated.
std::string getharddisksn(const platform::MachineSources& machine);

// One IPv4 address per interface that is up and not a loopback (its last one), in name order,
// separated by ",".
std::string GetOnlyIPList(const platform::MachineSources& machine);

// The MAC address ("%02x-" x6) of each interface that GetOnlyIPList reports, in name order,
// separated by ";"; an interface without a 6-byte hardware address gives an empty value.
std::string GetNicInfo(const platform::MachineSources& machine);

// SHA-1 (40 lower-case hex digits) of the MAC list followed by the first disk's serial and the
// processor summary (those two only when both are present); empty when that text is empty.
std::string getuuid(const platform::MachineSources& machine);

// The processor summary text from the raw identification words.
std::string FormatCpuSummary(const std::string& vendor, uint32_t features, uint32_t signature,
                             uint32_t leaf3_edx, uint32_t leaf3_ecx);

}  // namespace tarnivel
