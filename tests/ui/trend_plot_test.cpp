// The trend chart's geometry without a toolkit: the ranges and ticks of its axes, the runs
// of values between gaps, and a long run thinned to the pixel columns it is drawn on.

#include "ui/trend_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tqm {
namespace {

// Checks the trend chart's geometry helpers against tables of cases. ValueAxisFor turns a
// TrendStats into a value axis with exact bounds, a step and evenly spaced Ticks, and TimeAxisFor
// turns a TrendSeries into a time span. TrendRuns splits points into views between gaps, and
// DecimateRun maps a run through a TrendPlotScale into pixel points. Each table row runs under
// SCOPED_TRACE, so a failure names its case. Pattern and Scale build the inputs that the run and
// decimation tests share.
struct ValueAxisRow {
  const char* what;
  double min_read;
  double max_read;
  double min;
  double max;
  double step;
};

// Each row feeds only its lowest and highest reading into TrendStats, so the axis depends on those
// two values alone. The exact bounds are checked first, then the rules every axis must keep.
TEST(TrendValueAxis, HoldsEveryValueWithRoomToSpareOnRoundTicks) {
  const ValueAxisRow rows[] = {
      {"a warming run", 21.0, 25.1, 20.0, 26.0, 1.0},
      {"a steady reading shows one degree", 23.5, 23.5, 23.0, 24.0, 0.2},
      {"ends that fall on ticks are not widened by a rounding error", 23.9, 23.9, 23.4, 24.4, 0.2},
      {"below zero to hot water", -5.3, 80.2, -20.0, 100.0, 20.0},
      {"two degrees in whole steps", 18.0, 19.9, 17.0, 20.0, 1.0},
      {"a degree and a half in half steps", 22.0, 23.5, 21.5, 24.0, 0.5},
  };
  for (const ValueAxisRow& row : rows) {
    SCOPED_TRACE(row.what);
    TrendStats stats;
    stats.Add(row.min_read);
    stats.Add(row.max_read);
    const auto axis = ValueAxisFor(stats);
    ASSERT_TRUE(axis.has_value());
    EXPECT_NEAR(axis->min, row.min, 1e-9);
    EXPECT_NEAR(axis->max, row.max, 1e-9);
    EXPECT_NEAR(axis->step, row.step, 1e-12);

    // The margin is 5% of the reading span, clamped at zero. For "a warming run" (21.0 to 25.1) it
    // is 0.205, so min must be at most 20.795 and max at least 25.305, and 20 and 26 satisfy both.
    const double spare = std::max((row.max_read - row.min_read) * 0.05, 0.0);
    EXPECT_LE(axis->min, row.min_read - spare);
    EXPECT_GE(axis->max, row.max_read + spare);
    // A flat reading such as 23.5 to 23.5 has no span and no margin, yet the axis must still cover
    // at least one degree, as the expected 23.0 to 24.0 shows.
    EXPECT_GE(axis->max - axis->min, 1.0);
    const std::vector<double> ticks = axis->Ticks();
    // The 20 to 26 axis with step 1 gives 7 ticks, inside the 4 to 11 allowed, and the first and
    // last fall exactly on min and max.
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_LE(ticks.size(), 11u);
    EXPECT_NEAR(ticks.front(), axis->min, 1e-9);
    EXPECT_NEAR(ticks.back(), axis->max, 1e-9);
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      EXPECT_NEAR(ticks[i] - ticks[i - 1], axis->step, 1e-9);
    }
  }
}

// An empty TrendStats gives no axis at all, while NiceValueAxis(0, 1) builds the zero-to-one axis
// directly without any readings.
TEST(TrendValueAxis, NothingBeforeTheFirstValueAndZeroToOneWithoutReadings) {
  EXPECT_FALSE(ValueAxisFor(TrendStats{}).has_value()) << "the axis keeps what it showed";
  const TrendValueAxis empty = NiceValueAxis(0, 1);
  EXPECT_EQ(empty.min, 0.0);
  EXPECT_EQ(empty.max, 1.0);
  const std::vector<double> ticks = empty.Ticks();
  // Steps of 0.2 give six ticks. EXPECT_NEAR allows for values such as 0.6 that are not exact in
  // floating point.
  const std::vector<double> expected = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
  ASSERT_EQ(ticks.size(), expected.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], expected[i], 1e-12);
}

struct TimeAxisRow {
  const char* what;
  std::vector<std::pair<int64_t, bool>> added;  // time, a value (else a gap)
  bool cleared;
  // std::nullopt here means TimeAxisFor must give no axis for the row.
  std::optional<TrendTimeAxis> axis;
};

// Two points 3 s apart still get a 10 s span from the first (1000 to 11000). A span of 86'400'000
// ms turns with_date on, and one millisecond less leaves it off. A trailing gap stretches the end
// to the gap's time, and Clear returns the series to having no axis.
TEST(TrendTimeAxis, SpansTheOldestPointToTheNewestAdditionAndNeverLessThanTenSeconds) {
  const TimeAxisRow rows[] = {
      {"nothing added", {}, false, std::nullopt},
      {"the first seconds", {{1000, true}, {4000, true}}, false, TrendTimeAxis{1000, 11000, false}},
      {"four minutes",
       {{0, true}, {120'000, true}, {240'000, true}},
       false,
       TrendTimeAxis{0, 240'000, false}},
      {"a gap at the end reaches to its time",
       {{0, true}, {20'000, true}, {30'000, false}, {45'000, false}},
       false,
       TrendTimeAxis{0, 45'000, false}},
      {"just under a day shows times",
       {{0, true}, {86'399'999, true}},
       false,
       TrendTimeAxis{0, 86'399'999, false}},
      {"a day shows dates",
       {{0, true}, {86'400'000, true}},
       false,
       TrendTimeAxis{0, 86'400'000, true}},
      {"cleared", {{0, true}, {5000, true}}, true, std::nullopt},
  };
  for (const TimeAxisRow& row : rows) {
    SCOPED_TRACE(row.what);
    TrendSeries series;
    // Each entry adds the fixed value 21.5 or an empty optional, and the empty optional is what
    // makes a gap.
    for (const auto& [time, value] : row.added) {
      series.Add(time, value ? std::optional(21.5) : std::nullopt);
    }
    if (row.cleared) series.Clear();
    const auto axis = TimeAxisFor(series);
    ASSERT_EQ(axis.has_value(), row.axis.has_value());
    // Rows that expect no axis end after the presence check, because there are no fields to
    // compare.
    if (!axis) continue;
    EXPECT_EQ(axis->first_ms, row.axis->first_ms);
    EXPECT_EQ(axis->last_ms, row.axis->last_ms);
    EXPECT_EQ(axis->with_date, row.axis->with_date);
  }
}

// Each tick is first_ms plus i quarters of the 239'999 ms span, rounded down. A quarter is
// 59'999.75, which gives 59'999, and a half is 119'999.5, which gives 119'999. The fourth quarter
// lands exactly on last_ms.
TEST(TrendTimeAxis, FiveTicksEvenlyFromEndToEndRoundedDown) {
  const TrendTimeAxis axis{1'797'154'200'000, 1'797'154'439'999, false};
  EXPECT_EQ(axis.Ticks(),
            (std::vector<int64_t>{1'797'154'200'000, 1'797'154'259'999, 1'797'154'319'999,
                                  1'797'154'379'999, 1'797'154'439'999}));
  // A fresh axis opened at 5000 spans the ten-second minimum, ending at 15000.
  const TrendTimeAxis first = TimeAxisFrom(5000);
  EXPECT_EQ(first.first_ms, 5000);
  EXPECT_EQ(first.last_ms, 15000);
}

// Points from a pattern: 'v' a value, '-' a gap, one second apart.
std::vector<TrendPoint> Pattern(const std::string& pattern) {
  // Point i sits at i*1000 ms with value 20+i, and its third field is true for '-', which marks a
  // gap.
  std::vector<TrendPoint> points;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    points.push_back(
        {static_cast<int64_t>(i) * 1000, 20.0 + static_cast<double>(i), pattern[i] == '-'});
  }
  return points;
}

// Runs are (first index, length) pairs, so "vv-v-vvv" gives 0/2, 3/1 and 5/3. Leading, trailing or
// repeated gaps add no empty runs, and an empty or all-gap pattern gives none.
TEST(TrendRuns, AreTheValuesBetweenGapsAndNeverBridgeOne) {
  const std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> rows = {
      {"", {}},
      {"---", {}},
      {"v", {{0, 1}}},
      {"vvvv", {{0, 4}}},
      {"vv-v-vvv", {{0, 2}, {3, 1}, {5, 3}}},
      {"-vv-", {{1, 2}}},
      {"v---v", {{0, 1}, {4, 1}}},
  };
  for (const auto& [pattern, expected] : rows) {
    SCOPED_TRACE("\"" + pattern + "\"");
    const std::vector<TrendPoint> points = Pattern(pattern);
    const auto runs = TrendRuns(points);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    // Each run exposes data() and size() into points, so its offset from points.data() recovers
    // the first index.
    for (const auto run : runs) {
      found.emplace_back(static_cast<std::size_t>(run.data() - points.data()), run.size());
    }
    EXPECT_EQ(found, expected) << "(first index, length) of each run";
  }
}

// The plot spans x 10 to 10+width. The tests show y mapping the axis minimum to 220 and the
// maximum to 20, and the time axis starting at 0.
TrendPlotScale Scale(double width, int64_t last_ms, double min, double max) {
  return TrendPlotScale{
      10, 20, 10 + width, 220, TrendTimeAxis{0, last_ms, false}, TrendValueAxis{min, max, 1}};
}

// Eleven points over 10 s on 500 px are 50 px apart, far fewer than the columns, so none may be
// dropped. For example, point 4 (value 21 on a 20 to 22 axis) maps to x 210 and y 120.
TEST(DecimateRun, ARunSparserThanThePixelsGoesThroughEveryPoint) {
  std::vector<TrendPoint> run;
  for (int i = 0; i <= 10; ++i) run.push_back({i * 1000, 20.0 + (i % 3), false});
  const TrendPlotScale scale = Scale(500, 10'000, 20, 22);
  const std::vector<PlotXY> line = DecimateRun(run, scale);
  ASSERT_EQ(line.size(), run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    EXPECT_DOUBLE_EQ(line[i].x, 10 + 50.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(line[i].y, 220 - 100.0 * (run[i].value - 20));
  }
  EXPECT_DOUBLE_EQ(line.front().x, scale.left) << "the first time on the left edge";
  EXPECT_DOUBLE_EQ(line.back().x, scale.right) << "the last time on the right edge";
}

TEST(DecimateRun, ALongRunKeepsAtMostFourPointsPerColumnWithEveryColumnsExtremes) {
  // A day of readings every second on a chart 300 pixels wide, with one reading far up
  // and one far down that a plain "every n-th point" thinning would lose.
  constexpr int kReadings = 86'400;
  std::vector<TrendPoint> run;
  for (int i = 0; i < kReadings; ++i) {
    // A slow sine plus a small repeating jitter, so neighbouring readings in one column differ.
    double value = 22.0 + std::sin(i / 900.0) + 0.05 * ((i * 7919) % 13);
    if (i == 40'000) value = 35.0;
    if (i == 61'234) value = 5.0;
    run.push_back({static_cast<int64_t>(i) * 1000, value, false});
  }
  constexpr double kWidth = 300;
  // The time axis ends at the last reading, so the first reading falls on the left edge and the
  // last on the right edge.
  const TrendPlotScale scale = Scale(kWidth, (kReadings - 1) * 1000LL, 0, 40);
  const std::vector<PlotXY> line = DecimateRun(run, scale);

  // Columns run from floor 10 to floor 310, which is 301 of them, with at most four points each.
  EXPECT_LE(line.size(), 4 * static_cast<std::size_t>(kWidth + 1));
  const PlotXY first = scale.At(run.front());
  const PlotXY last = scale.At(run.back());
  EXPECT_DOUBLE_EQ(line.front().x, first.x);
  EXPECT_DOUBLE_EQ(line.front().y, first.y);
  EXPECT_DOUBLE_EQ(line.back().x, last.x);
  EXPECT_DOUBLE_EQ(line.back().y, last.y);
  for (std::size_t i = 1; i < line.size(); ++i) {
    ASSERT_GE(line[i].x, line[i - 1].x) << "time runs forward, point " << i;
  }

  // Lowest and highest y of each pixel column, drawn and read.
  auto extremes = [](const std::vector<PlotXY>& points) {
    // Points are keyed by the floor of x, and each column starts from its first point's y, then
    // widens to its lowest and highest y.
    std::map<double, std::pair<double, double>> columns;
    for (const PlotXY& p : points) {
      auto [it, added] = columns.try_emplace(std::floor(p.x), p.y, p.y);
      it->second.first = std::min(it->second.first, p.y);
      it->second.second = std::max(it->second.second, p.y);
    }
    return columns;
  };
  std::vector<PlotXY> every;
  for (const TrendPoint& point : run) every.push_back(scale.At(point));
  const auto read = extremes(every);
  const auto drawn = extremes(line);
  // Every column that any reading falls in must be drawn with exactly the same lowest and highest
  // y, which is stronger than keeping just the two spikes.
  ASSERT_EQ(drawn.size(), read.size()) << "every column drawn";
  for (const auto& [column, range] : read) {
    SCOPED_TRACE("column " + std::to_string(column));
    ASSERT_TRUE(drawn.contains(column));
    EXPECT_DOUBLE_EQ(drawn.at(column).first, range.first);
    EXPECT_DOUBLE_EQ(drawn.at(column).second, range.second);
  }
  // y_of maps a bare value through the scale, and time 0 is irrelevant to y.
  const auto y_of = [&](double value) { return scale.At({0, value, false}).y; };
  // Exact equality holds only if decimation keeps the spike points themselves rather than blending
  // them with their neighbours.
  EXPECT_TRUE(std::any_of(line.begin(), line.end(), [&](PlotXY p) { return p.y == y_of(35); }));
  EXPECT_TRUE(std::any_of(line.begin(), line.end(), [&](PlotXY p) { return p.y == y_of(5); }));
}

}  // namespace
}  // namespace tqm
