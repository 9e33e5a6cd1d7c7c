#include "ukey/asn1_time.h"

#include <ctime>

namespace tarnivel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Reads the time text left to right without ever looking past its stated length.
class TimeText {
 public:
  TimeText(const unsigned char* data, std::size_t length) : data_(data), length_(length) {}

  bool AtEnd() const { return position_ == length_; }
  bool NextIsDigit() const { return !AtEnd() && IsDigit(data_[position_]); }
  bool NextIs(char c) const { return !AtEnd() && data_[position_] == static_cast<unsigned char>(c); }
  char Take() { return static_cast<char>(data_[position_++]); }

  // `count` decimal digits forming a value in [minimum, maximum].
  bool ReadNumber(int count, int minimum, int maximum, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (!NextIsDigit()) return false;
      value = value * 10 + (Take() - '0');
    }
    return value >= minimum && value <= maximum;
  }

  // Fractional seconds of a GeneralizedTime.
  void SkipFraction() {
    while (NextIsDigit() || NextIs('.') || NextIs(',')) ++position_;
  }

 private:
  static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

  const unsigned char* data_;
  std::size_t length_;
  std::size_t position_ = 0;
};

struct TimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool ReadFields(TimeText& text, bool generalized, TimeFields& fields) {
  if (generalized) {
    if (!text.ReadNumber(4, 0, 9999, fields.year)) return false;
  } else {
    if (!text.ReadNumber(2, 0, 99, fields.year)) return false;
    fields.year += fields.year < 50 ? 2000 : 1900;
  }
  if (!text.ReadNumber(2, 1, 12, fields.month) || !text.ReadNumber(2, 1, 31, fields.day) ||
      !text.ReadNumber(2, 0, 23, fields.hour) || !text.ReadNumber(2, 0, 59, fields.minute)) {
    return false;
  }
  if (text.NextIsDigit()) return text.ReadNumber(2, 0, 59, fields.second);
  fields.second = 0;
  return true;
}

// The zone suffix as seconds to add to the fields' UTC reading.
bool ReadZone(TimeText& text, std::int64_t& correction) {
  if (text.AtEnd()) return false;
  const char sign = text.Take();
  if (sign == 'Z') {
    correction = 0;
    return true;
  }
  if (sign != '+' && sign != '-') return false;
  int hours = 0;
  int minutes = 0;
  if (!text.ReadNumber(2, 0, 12, hours) || !text.ReadNumber(2, 0, 59, minutes)) return false;
  const std::int64_t offset = hours * 3600 + minutes * 60;
  correction = sign == '+' ? -offset : offset;
  return true;
}

std::int64_t FieldsAsUtc(const TimeFields& fields) {
  // The day is not checked against the month's length: surplus days run into the next month.
  const std::int64_t days = DaysFromCivil(fields.year, static_cast<unsigned>(fields.month), 1) +
                            (fields.day - 1);
  return days * kSecondsPerDay + fields.hour * 3600 + fields.minute * 60 + fields.second;
}

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The fields read as local time, daylight saving as the platform decides; false when the
// platform cannot convert them.
bool FieldsAsLocal(const TimeFields& fields, std::int64_t& seconds) {
  std::tm local{};
  local.tm_year = fields.year - 1900;
  local.tm_mon = fields.month - 1;
  local.tm_mday = fields.day;
  local.tm_hour = fields.hour;
  local.tm_min = fields.minute;
  local.tm_sec = fields.second;
  local.tm_isdst = -1;
  const std::time_t converted = std::mktime(&local);
  if (converted == static_cast<std::time_t>(-1)) {
    // -1 is also one second before the epoch: a real result when that instant reads back as the
    // fields mktime normalised.
    std::tm check{};
    if (localtime_r(&converted, &check) == nullptr || !SameFields(check, local)) return false;
  }
  seconds = converted;
  return true;
}

}  // namespace

std::int64_t ASN1_TIME_get(const ASN1_TIME* time, int* error) {
  auto fail = [error](Asn1TimeError reason) -> std::int64_t {
    if (error != nullptr) *error = reason;
    return 0;
  };
  if (error != nullptr) *error = kAsn1TimeOk;
  if (time == nullptr) return fail(kAsn1TimeFormatError);
  const int type = ASN1_STRING_type(time);
  if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) return fail(kAsn1TimeFormatError);
  const unsigned char* data = ASN1_STRING_get0_data(time);
  const int length = ASN1_STRING_length(time);
  if (data == nullptr || length <= 0) return fail(kAsn1TimeFormatError);

  const bool generalized = type == V_ASN1_GENERALIZEDTIME;
  TimeText text(data, static_cast<std::size_t>(length));
  TimeFields fields;
  if (!ReadFields(text, generalized, fields)) return fail(kAsn1TimeFormatError);
  if (generalized) {
    text.SkipFraction();
    if (text.AtEnd()) {
      std::int64_t local = 0;
      if (!FieldsAsLocal(fields, local)) return fail(kAsn1TimeRangeError);
      return local;
    }
  }
  std::int64_t correction = 0;
  if (!ReadZone(text, correction) || !text.AtEnd()) return fail(kAsn1TimeFormatError);

  const std::int64_t seconds = FieldsAsUtc(fields) + correction;
  if ((fields.year >= 1970) != (seconds >= 0)) return fail(kAsn1TimeRangeError);
  return seconds;
}

std::string FormatLocalTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  tzset();  // localtime_r alone keeps the zone it saw first; the computer's may have changed
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return {};
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

}  // namespace tarnivel
