#pragma once
// The monitor log: the tool's only trace of the frames it sends and accepts and of a
// search's progress. Lines are only appended, each ended by a carriage return and a line
// feed; "CLR" leaves a single space.
//
// Bound: an append costs the length of the line, never the length of the log (the box is
// appended to, not rewritten). So that a long session cannot exhaust memory, the log keeps
// at most `max_rows` rows (5000 by default); an append that passes the bound drops the
// oldest fifth of the rows at once, so the dropping cost is spread over many appends and
// the newest rows always stay.

#include <cstdint>
#include <string_view>

#include "platform/wall_clock.h"
#include "ui/control_interfaces.h"

namespace tqm {

inline constexpr int64_t kMonitorMaxRows = 5000;

class Monitor {
 public:
  explicit Monitor(ITextBox& box, int64_t max_rows = kMonitorMaxRows);

  // Appends the line and a line break, then puts the caret after the last character so
  // the last row is in view (even where the user had put it elsewhere).
  void AddLine(std::string_view line);
  // What "CLR" leaves: one space, so the next row starts with it.
  void Clear();

  // With a clock, every line starts with its local time of day ("14:03:07.045 发送: ...");
  // without one (the default) lines are exactly as their callers write them.
  void SetClock(IWallClock* clock) { clock_ = clock; }
  bool Stamped() const { return clock_ != nullptr; }

  int64_t MaxRows() const { return max_rows_; }
  // Rows kept when the bound is passed.
  int64_t RowsAfterTrim() const { return max_rows_ - max_rows_ / 5; }

 private:
  ITextBox& box_;
  int64_t max_rows_;
  IWallClock* clock_ = nullptr;
};

}  // namespace tqm
