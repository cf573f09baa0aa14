/*
 * Builds each monitor line, with a time stamp when a clock is set, appends it to the box, and
 * trims the oldest rows once the row count passes the bound.
 */
#include "ui/monitor.h"

#include <string>

#include "ui/time_text.h"

namespace tqm {

Monitor::Monitor(ITextBox& box, int64_t max_rows)
    : box_(box), max_rows_(max_rows < 1 ? 1 : max_rows) {}

void Monitor::AddLine(std::string_view line) {
  std::string text;
  if (clock_) text = FormatTimeOfDay(clock_->Now()) + " ";
  text += line;
  text += "\r\n";
  box_.AppendText(text);
  const int64_t rows = box_.LineCount();
  // With the bound at 5000, 5001 rows drop 1001 rows and keep 4000.
  if (rows > max_rows_) box_.RemoveLeadingLines(rows - RowsAfterTrim());
  box_.SetCaret(box_.Length());
}

void Monitor::Clear() {
  box_.SetText(" ");
}

}  // namespace tqm
