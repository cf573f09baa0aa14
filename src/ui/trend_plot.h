#pragma once
// The trend chart's geometry without a toolkit: the time and value ranges it shows with
// their ticks, the runs of values between gaps, and a run thinned to what the screen can
// show. The Qt chart (qt/trend_chart) paints what these say.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/trend_series.h"

namespace tqm {

// The time axis never spans less than this, so the first seconds of a run are not
// stretched over the whole width.
inline constexpr int64_t kTrendMinSpanMs = 10'000;
// From a span of a day on, the time labels carry the date.
inline constexpr int64_t kTrendDateSpanMs = 86'400'000;
inline constexpr int kTrendTimeTicks = 5;
// About as many ticks on the value axis; the nice numbers make it between 4 and 11.
inline constexpr int kTrendValueTicks = 5;
// The value axis shows at least one degree.
inline constexpr double kTrendMinHalfRange = 0.5;

struct TrendTimeAxis {
  int64_t first_ms = 0;
  int64_t last_ms = kTrendMinSpanMs;
  bool with_date = false;  // the labels read "MM-dd HH:mm" instead of "HH:mm:ss"

  // kTrendTimeTicks times evenly spaced from first to last, both ends included (rounded
  // down to the millisecond).
  std::vector<int64_t> Ticks() const;
};

// From the oldest point kept to the newest addition, gap or value: the whole run scrolls
// into view by squeezing, never by dropping its start. Nothing when nothing was added.
std::optional<TrendTimeAxis> TimeAxisFor(const TrendSeries& series);
// The axis before any reading: kTrendMinSpanMs from `start_ms`.
TrendTimeAxis TimeAxisFrom(int64_t start_ms);

struct TrendValueAxis {
  double min = 0;
  double max = 1;
  double step = 0.2;  // between ticks; min and max are whole multiples of it

  std::vector<double> Ticks() const;
};

// The range from `low` to `high` widened to round ends with about kTrendValueTicks ticks
// whose step is 1, 2 or 5 times a power of ten (Heckbert's nice numbers, Graphics Gems I).
TrendValueAxis NiceValueAxis(double low, double high);
// Every value read lies inside with a twentieth of their spread to spare on each side,
// and at least one degree is shown. Nothing before the first value (the axis stays as it was).
std::optional<TrendValueAxis> ValueAxisFor(const TrendStats& stats);

// The runs of values between gaps, in order; a run of one point is drawn as a dot.
std::vector<std::span<const TrendPoint>> TrendRuns(std::span<const TrendPoint> points);

// Screen coordinates of a point: x grows with time, y grows downwards as the value falls.
struct PlotXY {
  double x;
  double y;
};

struct TrendPlotScale {
  double left;
  double top;
  double right;
  double bottom;
  TrendTimeAxis time;
  TrendValueAxis value;

  PlotXY At(const TrendPoint& point) const;
};

// The run as the line to draw, at most four points per pixel column: each column keeps
// its first and last point and, in the order they were read, its lowest and highest. A
// line through these reaches every column's extremes and joins the columns where the full
// line does, so it looks the same while a long run costs as much to draw as the chart is
// wide, not as many points as it holds.
std::vector<PlotXY> DecimateRun(std::span<const TrendPoint> run, const TrendPlotScale& scale);

}  // namespace tqm
