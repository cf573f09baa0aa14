// The cost of adding one point to the trend chart's model at 10^2 and at 10^5 points added
// before, against keeping every point (the unbounded vector a naive chart would hold).
//
// BM_TrendSeriesAdd: the bounded series. Each iteration adds a batch of 1000 points to a
// copy of a series that has had 10^2 (or 10^5) points added before; the copy is made with
// the timing paused. At 10^5 the series is at its bound, so every batch includes one
// thinning of its older half (about once in a quarter of the bound); at 10^2 there is none.
// Expected: about the same time per point at both sizes.
//
// Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/trend_series.h"

namespace tqm {
namespace {

// A reading a second that wanders around 23.5 °C, with a miss now and then.
std::optional<double> Reading(int64_t i) {
  if (i % 97 == 0) return std::nullopt;
  return 23.5 + static_cast<double>(i % 11) / 10.0;
}

constexpr int64_t kBatch = 1000;

void BM_TrendSeriesAdd(benchmark::State& state) {
  const int64_t before = state.range(0);
  TrendSeries filled;
  for (int64_t i = 0; i < before; ++i) filled.Add(i * 1000, Reading(i));
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TrendSeries series = filled;
    state.ResumeTiming();
    for (int64_t i = before; i < before + kBatch; ++i) series.Add(i * 1000, Reading(i));
    benchmark::DoNotOptimize(series.Points().data());
    kept = series.Points().size();
  }
  state.counters["points_before"] = static_cast<double>(filled.Points().size());
  state.counters["points_after"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TrendSeriesAdd)->Arg(100)->Arg(100000);

void BM_UnboundedVectorAdd(benchmark::State& state) {
  const int64_t before = state.range(0);
  std::vector<TrendPoint> points;
  int64_t i = 0;
  for (; i < before; ++i) points.push_back({i * 1000, Reading(i).value_or(0), !Reading(i)});
  for (auto _ : state) {
    points.push_back({i * 1000, Reading(i).value_or(0), !Reading(i)});
    ++i;
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["points_kept"] = static_cast<double>(points.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnboundedVectorAdd)->Arg(100)->Arg(100000);

}  // namespace
}  // namespace tqm
