/*
 * Computes the trend chart's axes, splits points into runs at gaps and thins each run for drawing.
 * TrendPlotScale::At maps a point into the plot rectangle through both axes, and DecimateRun
 * groups consecutive points by the pixel column At gives them.
 */
#include "ui/trend_plot.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tqm {
namespace {

// 1, 2, 5 or 10 times the power of ten just below x: the next such number at or above x
// (`round_up`), else the nearest.
double NiceNumber(double x, bool round_up) {
  // For x > 0, fraction lies in [1, 10): x = 0.25 gives power 0.1 and fraction 2.5, which rounds
  // to 2 and rounds up to 5.
  const double power = std::pow(10.0, std::floor(std::log10(x)));
  const double fraction = x / power;
  double nice = 10;
  if (round_up) {
    if (fraction <= 1) {
      nice = 1;
    } else if (fraction <= 2) {
      nice = 2;
    } else if (fraction <= 5) {
      nice = 5;
    }
  } else {
    if (fraction < 1.5) {
      nice = 1;
    } else if (fraction < 3) {
      nice = 2;
    } else if (fraction < 7) {
      nice = 5;
    }
  }
  return nice * power;
}

// A quotient that lands a rounding error away from a whole number counts as that number,
// so 23.4 / 0.2 does not widen the axis by a step.
constexpr double kWhole = 1e-9;

}  // namespace

std::vector<int64_t> TrendTimeAxis::Ticks() const {
  std::vector<int64_t> ticks;
  const int64_t span = last_ms - first_ms;
  for (int i = 0; i < kTrendTimeTicks; ++i) {
    // Multiplying before dividing lands the last tick exactly on last_ms; a 10-second span gives
    // ticks 2500 ms apart.
    ticks.push_back(first_ms + span * i / (kTrendTimeTicks - 1));
  }
  return ticks;
}

std::optional<TrendTimeAxis> TimeAxisFor(const TrendSeries& series) {
  const auto first = series.FirstTime();
  if (!first) return std::nullopt;
  const int64_t last = std::max(*series.LastTime(), *first + kTrendMinSpanMs);
  return TrendTimeAxis{*first, last, last - *first >= kTrendDateSpanMs};
}

TrendTimeAxis TimeAxisFrom(int64_t start_ms) {
  return TrendTimeAxis{start_ms, start_ms + kTrendMinSpanMs, false};
}

std::vector<double> TrendValueAxis::Ticks() const {
  std::vector<double> ticks;
  // The first and last multiples of the step: min 22.8, max 24 and step 0.2 give k from 114 to
  // 120, seven ticks.
  const auto first = std::llround(min / step);
  const auto last = std::llround(max / step);
  // Each tick is a multiple of the step, not a sum of steps: no rounding error piles up.
  for (auto k = first; k <= last; ++k) ticks.push_back(static_cast<double>(k) * step);
  return ticks;
}

TrendValueAxis NiceValueAxis(double low, double high) {
  // With low 22.9 and high 23.9 the range rounds up to 1, a quarter of it (0.25) rounds to a step
  // of 0.2, and the ends widen to 22.8 and 24.
  const double range = NiceNumber(high - low, true);
  const double step = NiceNumber(range / (kTrendValueTicks - 1), false);
  return TrendValueAxis{std::floor(low / step + kWhole) * step,
                        std::ceil(high / step - kWhole) * step, step};
}

std::optional<TrendValueAxis> ValueAxisFor(const TrendStats& stats) {
  if (stats.count == 0) return std::nullopt;
  const double middle = (stats.min + stats.max) / 2;
  // A single reading of 23.4 has no spread, so half is 0.5 and the axis is built from 22.9 to
  // 23.9.
  const double half = std::max((stats.max - stats.min) / 2 * 1.1, kTrendMinHalfRange);
  return NiceValueAxis(middle - half, middle + half);
}

std::vector<std::span<const TrendPoint>> TrendRuns(std::span<const TrendPoint> points) {
  std::vector<std::span<const TrendPoint>> runs;
  std::size_t i = 0;
  while (i < points.size()) {
    // Gap points only separate runs; several gaps in a row, or at either end, add no empty run.
    if (points[i].gap) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < points.size() && !points[end].gap) ++end;
    runs.push_back(points.subspan(i, end - i));
    i = end;
  }
  return runs;
}

PlotXY TrendPlotScale::At(const TrendPoint& point) const {
  // Both spans are kept above zero so a flat axis does not divide by zero; value.min maps to
  // bottom and value.max to top.
  const double span_ms = static_cast<double>(std::max<int64_t>(time.last_ms - time.first_ms, 1));
  const double span_value = std::max(value.max - value.min, 1e-12);
  return {left + static_cast<double>(point.time_ms - time.first_ms) / span_ms * (right - left),
          bottom - (point.value - value.min) / span_value * (bottom - top)};
}

std::vector<PlotXY> DecimateRun(std::span<const TrendPoint> run, const TrendPlotScale& scale) {
  std::vector<PlotXY> line;
  std::size_t i = 0;
  while (i < run.size()) {
    const PlotXY first = scale.At(run[i]);
    const double column = std::floor(first.x);
    std::size_t lowest = i;  // lowest and highest on the screen
    std::size_t highest = i;
    double lowest_y = first.y;
    double highest_y = first.y;
    std::size_t end = i + 1;
    for (; end < run.size(); ++end) {
      const PlotXY p = scale.At(run[end]);
      // Only consecutive points share a group: it ends at the first point whose x falls in another
      // pixel column.
      if (std::floor(p.x) != column) break;
      if (p.y < lowest_y) {
        lowest = end;
        lowest_y = p.y;
      }
      if (p.y > highest_y) {
        highest = end;
        highest_y = p.y;
      }
    }
    std::array<std::size_t, 4> kept = {i, std::min(lowest, highest), std::max(lowest, highest),
                                       end - 1};
    // Since i ≤ min ≤ max ≤ end-1, equal indices sit side by side and are written once: a column
    // holding one point gives one point, not four.
    std::size_t previous = run.size();
    for (const std::size_t k : kept) {
      if (k != previous) line.push_back(scale.At(run[k]));
      previous = k;
    }
    i = end;
  }
  return line;
}

}  // namespace tqm
