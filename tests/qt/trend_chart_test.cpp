// The trend chart widget: what it plots from a series (points, runs, axes and their
// labels), kept equal to the series however it is fed, and the picture it paints: the
// line where there are values, nothing across a gap, a lone value as a dot, and nothing
// outside the axes.

#include "qt/trend_chart.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace tqm::qt {
namespace {

constexpr int64_t kStart = 1'797'154'200'000;  // 2026-12-13 09:30:00 UTC

// Four minutes at one reading a second: warming from 21 °C for a minute, silent for 40 s,
// one reading alone, silent for 19 s, then steady about 25 °C.
struct FourMinutes {
  TrendSeries series;
  TrendStats stats;

  void Add(int64_t second, std::optional<double> value) {
    series.Add(kStart + second * 1000, value);
    if (value) stats.Add(*value);
  }
  FourMinutes() {
    for (int64_t s = 0; s < 240; ++s) {
      if (s < 60) {
        Add(s, 21.0 + 0.05 * static_cast<double>(s));
      } else if (s == 100) {
        Add(s, 23.0);
      } else if (s < 120) {
        Add(s, std::nullopt);
      } else {
        Add(s, 25.0 + 0.1 * std::sin(static_cast<double>(s) / 7));
      }
    }
  }
};

void ExpectSamePoints(const TrendChart& chart, const TrendSeries& series) {
  const auto& plotted = chart.Points();
  const auto& held = series.Points();
  ASSERT_EQ(plotted.size(), held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(plotted[i].time_ms, held[i].time_ms);
    ASSERT_EQ(plotted[i].gap, held[i].gap);
    if (!held[i].gap) {
      ASSERT_EQ(plotted[i].value, held[i].value);
    }
  }
  int values = 0;
  for (const TrendPoint& point : held) values += point.gap ? 0 : 1;
  EXPECT_EQ(chart.DrawnPoints(), values);
  EXPECT_EQ(chart.RunCount(), static_cast<int>(TrendRuns(held).size()));
}

TEST(TrendChartTest, PlotsTheSeriesBetweenItsGapsOnAxesThatHoldIt) {
  FourMinutes run;
  TrendChart chart;
  chart.Update(run.series, run.stats);
  ASSERT_NO_FATAL_FAILURE(ExpectSamePoints(chart, run.series));
  EXPECT_EQ(chart.DrawnPoints(), 60 + 1 + 120) << "gaps are not drawn as values";
  EXPECT_EQ(chart.RunCount(), 3) << "the warming, the lone reading, the steady part";

  EXPECT_EQ(chart.TimeAxis().first_ms, kStart);
  EXPECT_EQ(chart.TimeAxis().last_ms, kStart + 239'000);
  const QStringList times = chart.TimeLabels();
  ASSERT_EQ(times.size(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(times[i], QDateTime::fromMSecsSinceEpoch(kStart + 239'000LL * i / 4)
                            .toString(QStringLiteral("HH:mm:ss")))
        << "the local time of day at tick " << i;
  }
  EXPECT_EQ(chart.ValueLabels(),
            (QStringList{"20.0", "21.0", "22.0", "23.0", "24.0", "25.0", "26.0"}));
  EXPECT_EQ(TrendChart::TimeTitle(), QStringLiteral("时间"));
  EXPECT_EQ(TrendChart::ValueTitle(), QStringLiteral("温度 (°C)"));
}

TEST(TrendChartTest, ARunOfADayOrMoreIsLabelledWithDates) {
  TrendSeries series;
  TrendStats stats;
  series.Add(kStart, 20.0);
  stats.Add(20.0);
  series.Add(kStart + 2 * 86'400'000LL, 21.0);
  stats.Add(21.0);
  TrendChart chart;
  chart.Update(series, stats);
  const QRegularExpression date_and_time(QStringLiteral(R"(^\d\d-\d\d \d\d:\d\d$)"));
  for (const QString& label : chart.TimeLabels()) {
    EXPECT_TRUE(date_and_time.match(label).hasMatch()) << label.toStdString();
  }
  EXPECT_EQ(chart.TimeLabels().front(),
            QDateTime::fromMSecsSinceEpoch(kStart).toString(QStringLiteral("MM-dd HH:mm")));
}

TEST(TrendChartTest, FedAfterEveryReadingItHoldsWhatTheSeriesHoldsThroughThinningAndClearing) {
  TrendSeries series(16);  // thinned every few readings
  TrendStats stats;
  TrendChart chart;
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE("reading " + std::to_string(i));
    const bool miss = i % 7 == 3 || (i >= 50 && i < 53);
    const std::optional<double> value =
        miss ? std::nullopt : std::optional(20.0 + static_cast<double>(i % 11));
    series.Add(kStart + i * 1000LL, value);
    if (value) stats.Add(*value);
    chart.Update(series, stats);
    ASSERT_NO_FATAL_FAILURE(ExpectSamePoints(chart, series));
    ASSERT_LE(chart.Points().size(), series.Capacity());
  }

  const TrendTimeAxis time = chart.TimeAxis();
  const TrendValueAxis value = chart.ValueAxis();
  series.Clear();
  chart.Update(series, TrendStats{});
  EXPECT_TRUE(chart.Points().empty());
  EXPECT_EQ(chart.RunCount(), 0);
  EXPECT_EQ(chart.DrawnPoints(), 0);
  EXPECT_EQ(chart.TimeAxis().first_ms, time.first_ms) << "the axes keep what they showed";
  EXPECT_EQ(chart.TimeAxis().last_ms, time.last_ms);
  EXPECT_EQ(chart.ValueAxis().min, value.min);
  EXPECT_EQ(chart.ValueAxis().max, value.max);

  series.Add(kStart + 500'000, 30.0);
  TrendStats fresh;
  fresh.Add(30.0);
  chart.Update(series, fresh);
  EXPECT_EQ(chart.TimeAxis().first_ms, kStart + 500'000) << "a new run starts its own axis";
  EXPECT_NEAR(chart.ValueAxis().min, 29.4, 1e-9) << "a degree around it, on 0.2 ticks";
  EXPECT_NEAR(chart.ValueAxis().max, 30.6, 1e-9);
  EXPECT_EQ(chart.RunCount(), 1);
}

// The line's blue, or its anti-aliased edge, on the white card or the grey grid; the
// grey axes and dark grey texts are not.
bool IsLine(QRgb pixel) {
  return qBlue(pixel) - qRed(pixel) > 60;
}

class TrendChartPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    chart_.resize(800, 400);
    chart_.Update(run_.series, run_.stats);
    image_ = chart_.grab().toImage();
    // The pictures are taken at the screen's scale; the tests count in the widget's pixels.
    image_ = image_.scaled(chart_.size());
    scale_ = chart_.Scale();
  }
  double X(int64_t second) const { return scale_.At({kStart + second * 1000, 0, false}).x; }
  double Y(double value) const { return scale_.At({kStart, value, false}).y; }
  int LinePixelsIn(int x, int y0, int y1) const {
    int n = 0;
    for (int y = std::max(y0, 0); y <= std::min(y1, image_.height() - 1); ++y) {
      n += IsLine(image_.pixel(x, y)) ? 1 : 0;
    }
    return n;
  }

  FourMinutes run_;
  TrendChart chart_;
  QImage image_;
  TrendPlotScale scale_{};
};

TEST_F(TrendChartPicture, TheLineRunsWhereThereAreValuesAtTheirHeight) {
  for (const int64_t second : {2, 15, 30, 45, 58, 125, 150, 200, 237}) {
    SCOPED_TRACE("second " + std::to_string(second));
    const int x = static_cast<int>(std::lround(X(second)));
    const std::optional<double> value =
        second < 60 ? std::optional(21.0 + 0.05 * static_cast<double>(second))
                    : std::optional(25.0 + 0.1 * std::sin(static_cast<double>(second) / 7));
    const int y = static_cast<int>(std::lround(Y(*value)));
    EXPECT_GT(LinePixelsIn(x, y - 2, y + 2), 0) << "x " << x << ", y " << y;
  }
}

TEST_F(TrendChartPicture, NothingIsDrawnAcrossAGapAndALoneValueIsADot) {
  const int top = 0;
  const int bottom = image_.height() - 1;
  auto expect_empty = [&](double from, double to) {
    for (int x = static_cast<int>(std::ceil(from)); x <= static_cast<int>(std::floor(to)); ++x) {
      EXPECT_EQ(LinePixelsIn(x, top, bottom), 0) << "column " << x;
    }
  };
  // Between the warming's last reading and the lone one, and from it to the steady part,
  // leaving room for the pen's width and the dot's radius.
  expect_empty(X(59) + 3, X(100) - 4);
  expect_empty(X(100) + 4, X(120) - 3);

  const int dot_x = static_cast<int>(std::lround(X(100)));
  const int dot_y = static_cast<int>(std::lround(Y(23.0)));
  int dot = 0;
  for (int x = dot_x - 3; x <= dot_x + 3; ++x) dot += LinePixelsIn(x, dot_y - 3, dot_y + 3);
  EXPECT_GE(dot, 9) << "a dot, not a hairline";
  EXPECT_TRUE(IsLine(image_.pixel(dot_x, dot_y)));
}

TEST_F(TrendChartPicture, NothingOfTheLineLeavesTheAxes) {
  const QRect inside = chart_.PlotArea().toAlignedRect().adjusted(-3, -3, 3, 3);
  int outside = 0;
  for (int y = 0; y < image_.height(); ++y) {
    for (int x = 0; x < image_.width(); ++x) {
      if (!inside.contains(x, y) && IsLine(image_.pixel(x, y))) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(chart_.PlotArea().width(), 600) << "the axes take most of the width";
  EXPECT_GT(chart_.PlotArea().height(), 250) << "and most of the height";
}

}  // namespace
}  // namespace tqm::qt
