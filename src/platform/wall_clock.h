#pragma once
// The calendar clock, for what the user reads as a time of day (log rows, monitor stamps).
// Intervals are never measured on it (the tick counter does that): the calendar clock may
// be set back or jump with daylight saving time.

#include <cstdint>

namespace tqm {

struct WallTime {
  int64_t utc_ms = 0;          // milliseconds since 1970-01-01T00:00:00Z
  int32_t offset_minutes = 0;  // local time minus UTC at that moment (+60 for CET)
};

class IWallClock {
 public:
  virtual ~IWallClock() = default;
  virtual WallTime Now() = 0;
};

}  // namespace tqm
