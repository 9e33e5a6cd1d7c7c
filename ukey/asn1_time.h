// Certificate validity times as seconds since the epoch, and as the page shows them.
#pragma once

#include <openssl/asn1.h>

#include <cstdint>
#include <string>

namespace tarnivel {

enum Asn1TimeError {
  kAsn1TimeOk = 0,
  kAsn1TimeFormatError = 1,
  kAsn1TimeRangeError = 2,
};

// Seconds since 1970-01-01 00:00:00 UTC of a UTCTime or GeneralizedTime; 0 with `error` (when
// given) set to kAsn1TimeFormatError or kAsn1TimeRangeError when it cannot be converted. A
// GeneralizedTime without a zone is local time. Dates up to 9999 convert in 64 bits.
std::int64_t ASN1_TIME_get(const ASN1_TIME* time, int* error);

// "%Y-%m-%d %H:%M:%S" in the computer's local time zone; empty when the platform cannot express
// the time.
std::string FormatLocalTime(std::int64_t seconds);

}  // namespace tarnivel
