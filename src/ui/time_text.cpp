/*
 * Turns a UTC millisecond count and a minute offset into local date and time text. Split adds the
 * offset, splits the result into whole days and the milliseconds into the day, and converts the
 * days to a calendar date; both formatters print its parts.
 */
#include "ui/time_text.h"

#include <cstdio>
#include <cstdlib>

namespace tqm {
namespace {

struct LocalParts {
  int64_t year;
  int month, day, hour, minute, second, milli;
};

// Days since 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant's
// days_from_civil inverse: exact for every day a 64-bit count of milliseconds can hold.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  // Floors the era for negative day counts, since integer division truncates toward zero.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months are counted from March here: mp 10 and 11 are January and February, which belong to the
  // following year, hence the year adjustment below.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  // Rounds toward minus infinity: FloorDiv(-1, 86'400'000) is -1, so a local time one millisecond
  // before 1970 becomes day -1 at 23:59:59.999, not day 0 with a negative time.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

LocalParts Split(const WallTime& time) {
  const int64_t local_ms = time.utc_ms + int64_t{time.offset_minutes} * 60'000;
  const int64_t days = FloorDiv(local_ms, 86'400'000);
  const int64_t in_day = local_ms - days * 86'400'000;
  LocalParts p{};
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(in_day / 3'600'000);
  p.minute = static_cast<int>(in_day / 60'000 % 60);
  p.second = static_cast<int>(in_day / 1000 % 60);
  p.milli = static_cast<int>(in_day % 1000);
  return p;
}

}  // namespace

std::string FormatIso8601(const WallTime& time) {
  const LocalParts p = Split(time);
  // The sign is printed apart from the magnitude: -330 minutes becomes "-05:30".
  const int offset = std::abs(time.offset_minutes);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                static_cast<long long>(p.year), p.month, p.day, p.hour, p.minute, p.second, p.milli,
                time.offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string FormatTimeOfDay(const WallTime& time) {
  const LocalParts p = Split(time);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", p.hour, p.minute, p.second, p.milli);
  return text;
}

}  // namespace tqm
