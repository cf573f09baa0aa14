#include "cli/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tqm::cli {
namespace {

void SetZone(const char* zone) {
#ifdef _WIN32
  ::_putenv_s("TZ", zone);
  ::_tzset();
#else
  ::setenv("TZ", zone, 1);
  ::tzset();
#endif
}

// Local time with the zone's offset, east and west of UTC, in whole and half hours, across
// a change of day and year; "XXX-05:45" is the C library's way to say five and three
// quarter hours east.
TEST(IsoTimestamp, LocalTimeWithItsOffset) {
  using std::chrono::seconds;
  const auto new_year = std::chrono::system_clock::time_point{} + seconds{1767225600};  // 2026-01-01T00:00Z
  const struct {
    const char* zone;
    std::chrono::system_clock::duration after;
    const char* text;
  } rows[] = {
      {"UTC0", seconds{12 * 3600}, "2026-01-01T12:00:00.000+00:00"},
      {"XXX-05:45", std::chrono::milliseconds{43200250}, "2026-01-01T17:45:00.250+05:45"},
      {"XXX+03:30", seconds{600}, "2025-12-31T20:40:00.000-03:30"},
      {"XXX+10", seconds{3 * 86400 + 5}, "2026-01-03T14:00:05.000-10:00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.zone);
    SetZone(row.zone);
    EXPECT_EQ(IsoTimestamp(new_year + row.after), row.text);
  }
  SetZone("UTC0");
}

}  // namespace
}  // namespace tqm::cli
