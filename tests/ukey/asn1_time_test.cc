/*
 * Tests ASN1_TIME_get, which converts an ASN.1 UTCTime or GeneralizedTime string into signed
 * seconds since the epoch. It reports kAsn1TimeOk, a format error or a range error through an
 * optional out parameter. It also tests FormatLocalTime, which prints seconds as local "YYYY-MM-DD
 * HH:MM:SS". Fixed tables pin formats, zones and limits. A seeded random run compares
 * ASN1_TIME_get with OpenSSL's own ASN1_TIME_to_tm and ASN1_TIME_diff. ScopedTimeZone sets the
 * local zone wherever the result depends on it.
 */
#include "ukey/asn1_time.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "base/openssl_handles.h"
#include "tests/ukey/ukey_test_support.h"

namespace tarnivel {
namespace {

using namespace std::string_literals;

// The bytes are set with an explicit length so embedded NULs stay in the value, and the given type
// is used even when it is not a time type.
Asn1StringPtr MakeTime(int type, const std::string& text) {
  Asn1StringPtr time(ASN1_STRING_type_new(type));
  ASN1_STRING_set(time.get(), text.data(), static_cast<int>(text.size()));
  return time;
}

constexpr int kUtc = V_ASN1_UTCTIME;
constexpr int kGeneralized = V_ASN1_GENERALIZEDTIME;

// An offset is taken off the local reading: "+0130" is 90 minutes ahead, so 1704067200 − 5400 =
// 1704061800, and "-1259" adds 46,740 seconds for 1704113940. Fractions are dropped, so ",5-0100"
// gives 1704067200 + 3600.
TEST(Asn1TimeGet, ConvertsZonedTimesAndRejectsWhatIsMalformedOrOutOfRange) {
  struct Case {
    int type;
    std::string text;
    std::int64_t seconds;
    int error;
  };
  // A zone that carries the instant to the other side of the epoch from its year is a range error.
  // "19700101000000+0100" lands at 23:00 on 31 December 1969, and "19691231233000-0100" at 00:30
  // on 1 January 1970. A 1969 time with "Z" still gives −1 without error.
  const Case cases[] = {
      {kUtc, "491231235959Z", 2524607999, kAsn1TimeOk},   // 2049
      {kUtc, "500101000000Z", -631152000, kAsn1TimeOk},   // 1950
      {kUtc, "700101000000Z", 0, kAsn1TimeOk},
      {kUtc, "4912312359Z", 2524607940, kAsn1TimeOk},     // seconds left out
      {kUtc, "240231000000Z", 1709337600, kAsn1TimeOk},   // 31 February runs into March
      {kUtc, "240101000000+0130", 1704061800, kAsn1TimeOk},
      {kUtc, "240101000000-1259", 1704113940, kAsn1TimeOk},
      {kGeneralized, "21050101000000Z", 4260211200, kAsn1TimeOk},
      {kGeneralized, "21000301000000Z", 4107542400, kAsn1TimeOk},  // 2100 is no leap year
      {kGeneralized, "20000229000000Z", 951782400, kAsn1TimeOk},   // 2000 is one
      {kGeneralized, "99991231235959Z", 253402300799, kAsn1TimeOk},
      {kGeneralized, "00000101000000Z", -62167219200, kAsn1TimeOk},
      {kGeneralized, "20240101000000.123Z", 1704067200, kAsn1TimeOk},
      {kGeneralized, "20240101000000,5-0100", 1704070800, kAsn1TimeOk},
      {kGeneralized, "202401010000Z", 1704067200, kAsn1TimeOk},
      // Malformed.
      {kUtc, "", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959", 0, kAsn1TimeFormatError},  // UTCTime needs a zone
      {kUtc, "491331235959Z", 0, kAsn1TimeFormatError},
      {kUtc, "491200235959Z", 0, kAsn1TimeFormatError},
      {kUtc, "491232235959Z", 0, kAsn1TimeFormatError},
      {kUtc, "491231245959Z", 0, kAsn1TimeFormatError},
      {kUtc, "491231236059Z", 0, kAsn1TimeFormatError},
      {kUtc, "491231235960Z", 0, kAsn1TimeFormatError},
      {kUtc, "4912312359590Z", 0, kAsn1TimeFormatError},
      {kUtc, "49123123595Z", 0, kAsn1TimeFormatError},
      {kUtc, "4912312359.5Z", 0, kAsn1TimeFormatError},  // fractions are GeneralizedTime's
      {kUtc, "491231235959+1300", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959+0060", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959+01", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959z", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959ZZ", 0, kAsn1TimeFormatError},
      {kUtc, "4912312359 9Z", 0, kAsn1TimeFormatError},
      {kUtc, "49-231235959Z", 0, kAsn1TimeFormatError},
      {kUtc, "491231235959Z\0"s, 0, kAsn1TimeFormatError},
      {kUtc, "4912312359\0\0Z"s, 0, kAsn1TimeFormatError},
      {kGeneralized, "491231235959Z", 0, kAsn1TimeFormatError},  // two-digit year
      {kGeneralized, "20240101000000.5Zjunk", 0, kAsn1TimeFormatError},
      {V_ASN1_OCTET_STRING, "491231235959Z", 0, kAsn1TimeFormatError},
      {V_ASN1_PRINTABLESTRING, "491231235959Z", 0, kAsn1TimeFormatError},
      // Out of range: the zone moves the instant across the epoch the other way.
      {kGeneralized, "19700101000000+0100", 0, kAsn1TimeRangeError},
      {kGeneralized, "19691231233000-0100", 0, kAsn1TimeRangeError},
      {kUtc, "691231235959Z", -1, kAsn1TimeOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Asn1StringPtr time = MakeTime(c.type, c.text);
    // The error starts at −1, so the check also proves it is written on success.
    int error = -1;
    EXPECT_EQ(ASN1_TIME_get(time.get(), &error), c.seconds);
    EXPECT_EQ(error, c.error);
  }
  // A null time gives 0 and a format error.
  int error = -1;
  EXPECT_EQ(ASN1_TIME_get(nullptr, &error), 0);
  EXPECT_EQ(error, kAsn1TimeFormatError);
}

TEST(Asn1TimeGet, ReadsNothingBeyondTheStatedLength) {
  struct Case {
    std::string bytes;  // the value's whole buffer, without a NUL after it
    int length;         // its stated length
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"491231235959Z", 13, 2524607999},
      {"4912312359Zjunk", 11, 2524607940},
  };
  for (const Case& c : cases) {
    // The buffer holds exactly these bytes with no terminator, and ASN1_STRING_set0 hands it to
    // the string, which takes ownership. A reader going past the stated length would run past the
    // allocation or pick up "junk".
    auto* bytes = static_cast<unsigned char*>(OPENSSL_malloc(c.bytes.size()));
    std::memcpy(bytes, c.bytes.data(), c.bytes.size());
    Asn1StringPtr time(ASN1_STRING_type_new(kUtc));
    ASN1_STRING_set0(time.get(), bytes, c.length);
    // Passing nullptr shows the error out parameter is optional.
    EXPECT_EQ(ASN1_TIME_get(time.get(), nullptr), c.seconds) << c.bytes;
  }
}

// The seconds OpenSSL itself computes for `time`; false when it rejects the text.
bool OpenSslSeconds(const ASN1_TIME* time, std::int64_t& seconds) {
  std::tm parsed{};
  // Calling ASN1_TIME_to_tm first makes a text OpenSSL rejects show up as false before any
  // difference is taken.
  if (ASN1_TIME_to_tm(time, &parsed) != 1) return false;
  Asn1StringPtr epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0;
  int rest = 0;
  if (ASN1_TIME_diff(&days, &rest, epoch.get(), time) != 1) return false;
  // ASN1_TIME_diff splits the gap from the epoch into whole days and leftover seconds; for example
  // 1 day and 3600 seconds give 86,400 + 3,600 = 90,000.
  seconds = static_cast<std::int64_t>(days) * 86400 + rest;
  return true;
}

TEST(Asn1TimeGet, AgreesWithOpenSslOverManyValidTimes) {
  std::mt19937 random(20240229);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const bool generalized = pick(0, 1) == 1;
    const bool zulu = pick(0, 1) == 0;
    // OpenSSL applies an offset only to dates from 1900 to 9999.
    const int year = !generalized ? pick(1950, 2049) : zulu ? pick(1600, 9999) : pick(1900, 9998);
    const int month = pick(1, 12);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The day stays within its month, with 29 February only in leap years, so OpenSSL accepts
    // every generated text.
    const int day = pick(1, kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0));
    char text[64];
    int length = generalized ? std::snprintf(text, sizeof text, "%04d", year)
                             : std::snprintf(text, sizeof text, "%02d", year % 100);
    length += std::snprintf(text + length, sizeof text - length, "%02d%02d%02d%02d%02d", month,
                            day, pick(0, 23), pick(0, 59), pick(0, 59));
    if (generalized && pick(0, 3) == 0) {
      length += std::snprintf(text + length, sizeof text - length, ".%d", pick(0, 999));
    }
    if (zulu) {
      length += std::snprintf(text + length, sizeof text - length, "Z");
    } else {
      // Offsets stay within 12 hours and 59 minutes, the range the fixed cases accept.
      std::snprintf(text + length, sizeof text - length, "%c%02d%02d", pick(0, 1) ? '+' : '-',
                    pick(0, 12), pick(0, 59));
    }
    Asn1StringPtr time = MakeTime(generalized ? kGeneralized : kUtc, text);
    std::int64_t expected = 0;
    ASSERT_TRUE(OpenSslSeconds(time.get(), expected)) << text;
    // Near the epoch a zone can move the instant into the other side; that is a range error by
    // rule, not a conversion to compare.
    if ((year >= 1970) != (expected >= 0)) continue;
    int error = -1;
    ASSERT_EQ(ASN1_TIME_get(time.get(), &error), expected) << text;
    ASSERT_EQ(error, kAsn1TimeOk) << text;
    ++compared;
  }
  // At least 19,000 of the 20,000 times must be compared, which keeps the near-epoch skip rare.
  EXPECT_GT(compared, 19000);
}

// A GeneralizedTime without a zone is read as local wall time under TZ, and the DST rule picks the
// offset by date. One second before 1970 under UTC0 stays −1 with no range error, since no offset
// moves it.
TEST(Asn1TimeGet, GeneralizedTimeWithoutZoneIsLocalTime) {
  struct Case {
    const char* zone;
    std::string text;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"CST-8", "20240615120000", 1718424000},                     // 04:00 UTC
      {"EST5EDT,M3.2.0,M11.1.0", "20240715120000", 1721059200},    // summer: 16:00 UTC
      {"EST5EDT,M3.2.0,M11.1.0", "20240115120000.25", 1705338000},  // winter: 17:00 UTC
      {"UTC0", "19691231235959", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    testing::ScopedTimeZone zone(c.zone);
    Asn1StringPtr time = MakeTime(kGeneralized, c.text);
    int error = -1;
    EXPECT_EQ(ASN1_TIME_get(time.get(), &error), c.seconds);
    EXPECT_EQ(error, kAsn1TimeOk);
  }
}

TEST(FormatLocalTime, ShowsTheInstantInTheLocalZone) {
  struct Case {
    const char* zone;
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {"UTC0", 0, "1970-01-01 00:00:00"},
      {"CST-8", 0, "1970-01-01 08:00:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 0, "1969-12-31 19:00:00"},
      {"CST-8", 2524607999, "2050-01-01 07:59:59"},
      {"UTC0", 4260211200, "2105-01-01 00:00:00"},
      {"UTC0", -631152000, "1950-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    testing::ScopedTimeZone zone(c.zone);
    // Zero seconds under EST5EDT falls in January, outside DST, so it is five hours behind: 19:00
    // on the day before.
    EXPECT_EQ(FormatLocalTime(c.seconds), c.text) << c.zone << " " << c.seconds;
  }
}

}  // namespace
}  // namespace tarnivel
