#pragma once
// The trend's line chart on Qt Charts: a time axis and an auto-scaled value axis, the
// bounded points of a TrendSeries drawn as lines broken at every gap. Qt Charts draws a
// series as one unbroken line (a NaN is bridged), so each run of values between gaps is a
// series of its own; the newest kMaxRuns runs are drawn so, anything older as one line, so
// that a line that drops a frame now and then cannot fill the chart with series. A point
// standing alone between gaps shows as a dot.
//
// Updates append what is new to the last run; after the series was thinned or cleared
// everything is drawn anew, which happens once in a quarter of the series' bound.

#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <cstdint>
#include <vector>

#include "ui/trend_series.h"

namespace tqm::qt {

class TrendChart : public QChartView {
 public:
  static constexpr std::size_t kMaxRuns = 64;

  explicit TrendChart(QWidget* parent = nullptr);

  void Update(const TrendSeries& series, const TrendStats& stats);
  // For tests: the line series drawn, and how many points they hold in all.
  int RunCount() const { return static_cast<int>(used_); }
  int DrawnPoints() const;
  QDateTimeAxis& TimeAxis() { return *time_axis_; }
  QValueAxis& ValueAxis() { return *value_axis_; }

 private:
  void Redraw(const TrendSeries& series);
  void Append(const TrendPoint& point);
  QLineSeries* NewRun();
  void UpdateAxes(const TrendSeries& series, const TrendStats& stats);

  QChart* chart_;
  QDateTimeAxis* time_axis_;
  QValueAxis* value_axis_;
  QScatterSeries* dots_;
  std::vector<QLineSeries*> runs_;  // the first used_ hold runs, the rest are empty
  std::size_t used_ = 0;
  bool open_run_ = false;  // the last point drawn was a value: the next one continues it
  uint64_t generation_ = 0;
  std::size_t drawn_ = 0;  // points of the series drawn so far
};

}  // namespace tqm::qt
