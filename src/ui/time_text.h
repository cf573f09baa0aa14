#pragma once
// Local times as text, from a calendar time and its offset: pure, so tests give any zone.

#include <string>

#include "platform/wall_clock.h"

namespace tqm {

// ISO 8601 local time with its offset, to the millisecond: "2026-03-29T02:59:59.250+01:00"
// ("+00:00" for UTC, never "Z", so a spreadsheet reads every row alike).
std::string FormatIso8601(const WallTime& time);

// The local time of day to the millisecond: "14:03:07.045".
std::string FormatTimeOfDay(const WallTime& time);

}  // namespace tqm
