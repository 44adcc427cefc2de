/*
 * Converts between calendar dates, day counts since 1899-12-30, Unix seconds and the program's
 * fractional-day TDateTime, whose time of day counts away from zero before the epoch.
 * DaysFromCivil and CivilFromDays are inverse day-count conversions. EncodeDateTime and
 * DecodeDateTime add and split the millisecond time of day on top of them, and the millisecond
 * conversions work through whole days plus a remainder.
 */
#include "DateTime.h"

#include <cmath>

namespace platform {

namespace {
constexpr std::int64_t UnixEpochDays = 25569; // 1970-01-01 as a day count

bool IsLeap(int year) {
  // Example: 1900 is not leap (divisible by 100), and 2000 is (divisible by 400).
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
} // namespace

bool IsValidDate(int year, int month, int day) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
    return false;
  // February gains a day only in a leap year.
  return day <= days[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

// Howard Hinnant's civil-date algorithms, shifted to the 1899-12-30 epoch.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day falls last and January and February belong to the
  // year before. Traced for 1970-01-01: era 4, yoe 369, doy 306, doe 135080, which the final shift
  // turns into exactly UnixEpochDays.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + UnixEpochDays;
}

std::optional<std::int64_t> UnixSecondsOf(const DateTimeParts& parts) {
  if (!IsValidDate(parts.Year, parts.Month, parts.Day) || parts.Hour < 0 || parts.Hour > 23 ||
      parts.Minute < 0 || parts.Minute > 59 || parts.Second < 0 || parts.Second > 59)
    return std::nullopt;
  // Example: the second day of 1970-01 at 00:00:01 gives 86401.
  return (DaysFromCivil(parts.Year, parts.Month, parts.Day) - UnixEpochDays) * 86400 +
         parts.Hour * 3600 + parts.Minute * 60 + parts.Second;
}

std::optional<int> DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  // at is checked first so that text.size() - at cannot wrap. Example: "x12" at 1 with count 2
  // gives 12; no sign is accepted.
  if (at > text.size() || text.size() - at < count)
    return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

DateTimeParts CivilFromDays(std::int64_t days) {
  const std::int64_t z = days - UnixEpochDays + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTimeParts parts;
  parts.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  parts.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 close the March-based year, so for them the year moves up by one.
  parts.Year = static_cast<int>(yoe + era * 400 + (parts.Month <= 2 ? 1 : 0));
  return parts;
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  const std::int64_t day = DaysFromCivil(p.Year, p.Month, p.Day);
  const std::int64_t ms =
      ((static_cast<std::int64_t>(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond;
  // Example: day -1 at 06:00 encodes as -1.25, not -0.75.
  const double time = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  // Before the epoch the time of day counts away from zero, as the suite's date type does.
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

std::int64_t DateTimeToMSecs(TDateTime value) {
  const double whole = std::trunc(value);
  const auto day = static_cast<std::int64_t>(whole);
  // Rounded to the nearest millisecond to absorb the double's error; -1.25 reads back as
  // -86,400,000 - 21,600,000.
  const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * MSecsPerDay));
  return day * MSecsPerDay + (value >= 0 ? ms : -ms);
}

TDateTime MSecsToDateTime(std::int64_t msecs) {
  // Example: 90,000,000 ms is day 1 plus 3,600,000 ms, so 01:00, encoded as 1 + 1/24.
  std::int64_t day = msecs / MSecsPerDay;
  std::int64_t ms = msecs % MSecsPerDay;
  if (ms < 0) {
    day -= 1;
    ms += MSecsPerDay;
  }
  DateTimeParts p = CivilFromDays(day);
  p.Hour = static_cast<int>(ms / 3'600'000);
  p.Minute = static_cast<int>(ms / 60'000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return EncodeDateTime(p);
}

DateTimeParts DecodeDateTime(TDateTime value) {
  const double whole = std::trunc(value);
  auto day = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * MSecsPerDay));
  if (ms >= MSecsPerDay) { // a fraction that rounds up to the next midnight
    ms -= MSecsPerDay;
    day += value >= 0 ? 1 : -1;
  }
  DateTimeParts p = CivilFromDays(day);
  p.Hour = static_cast<int>(ms / 3'600'000);
  p.Minute = static_cast<int>(ms / 60'000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime StampedLocalAge(TDateTime age) {
  const auto instant = InstantFromLocalAge(age);
  if (!instant)
    return age;
  const TDateTime back = LocalAgeFromInstant(*instant);
  // Only a skipped hour moves it; anything closer than a millisecond is the same age.
  return std::abs(DateTimeToMSecs(back) - DateTimeToMSecs(age)) < 1 ? age : back;
}

} // namespace platform
