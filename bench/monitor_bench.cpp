// The cost of one monitor line at a log of 10^2 and of 10^5 rows, on an in-memory text box.
//
// BM_MonitorAddLine: the monitor's own append. The bound is set to the row count under
// test, so the log stays between four fifths of it and all of it while the loop runs and
// the cost of dropping the oldest rows is included, spread over the appends that cause it.
// Expected: about the same time per line at both sizes.
//
// BM_RewriteWholeText: the naive append (read the text, set it back with the line added),
// for comparison: its cost grows with the log.
//
// Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.

#include <benchmark/benchmark.h>

#include <string>

#include "ui/memory_text_box.h"
#include "ui/monitor.h"

namespace tqm {
namespace {

// A realistic frame line: caption, line break, an 8-byte frame in hex.
const std::string kLine = "发送: \r\n01 03 00 00 00 01 84 0A";

// A box already holding `rows` rows of frame lines.
MemoryTextBox FilledBox(int64_t rows) {
  MemoryTextBox box;
  Monitor filler(box, rows + 2);
  for (int64_t i = 0; i < rows / 2; ++i) filler.AddLine(kLine);
  return box;
}

void BM_MonitorAddLine(benchmark::State& state) {
  const int64_t rows = state.range(0);
  MemoryTextBox box = FilledBox(rows);
  Monitor monitor(box, rows);
  for (auto _ : state) {
    monitor.AddLine(kLine);
    benchmark::DoNotOptimize(box.Length());
  }
  state.counters["rows_kept"] = static_cast<double>(box.LineCount());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorAddLine)->Arg(100)->Arg(100000);

void BM_RewriteWholeText(benchmark::State& state) {
  const int64_t rows = state.range(0);
  MemoryTextBox box = FilledBox(rows);
  for (auto _ : state) {
    box.SetText(box.Text() + kLine + "\r\n");
    box.SetCaret(box.Length());
    // Keep the log at its size so every iteration measures the same length (dropping two
    // rows from the front costs about as much again: both walk the whole text).
    box.RemoveLeadingLines(2);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RewriteWholeText)->Arg(100)->Arg(100000);

}  // namespace
}  // namespace tqm
