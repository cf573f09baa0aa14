#pragma once
// The trend's line chart, painted with QPainter on a plain widget: a time axis from the
// oldest point kept to the newest reading and an auto-scaled value axis (ui/trend_plot),
// the bounded points of a TrendSeries drawn as lines broken at every gap, a point standing
// alone between gaps as a dot. It keeps its own copy of the series' points (as bounded as
// the series) so that it can paint at any time; an update appends what is new, and after
// the series was thinned or cleared it copies everything anew, which happens once in a
// quarter of the series' bound. Each paint thins every run to at most four points per
// pixel column, so a run of days costs what the chart's width costs.

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/trend_plot.h"
#include "ui/trend_series.h"

namespace tqm::qt {

class TrendChart : public QWidget {
 public:
  explicit TrendChart(QWidget* parent = nullptr);

  void Update(const TrendSeries& series, const TrendStats& stats);

  // What it plots, for tests and benchmarks: the points (gaps included), the runs of
  // values between gaps and how many values they hold in all, and the axes with their
  // labels and titles.
  const std::vector<TrendPoint>& Points() const { return points_; }
  int RunCount() const { return runs_; }
  int DrawnPoints() const { return values_; }
  const TrendTimeAxis& TimeAxis() const { return time_axis_; }
  const TrendValueAxis& ValueAxis() const { return value_axis_; }
  QStringList TimeLabels() const;
  QStringList ValueLabels() const;
  static QString TimeTitle();
  static QString ValueTitle();
  // The rectangle the axes bound, in the widget's coordinates, and where a point lies in it.
  QRectF PlotArea() const;
  TrendPlotScale Scale() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Append(const TrendPoint& point);
  void PaintAxes(QPainter& painter, const TrendPlotScale& scale) const;
  void PaintRuns(QPainter& painter, const TrendPlotScale& scale) const;

  std::vector<TrendPoint> points_;
  uint64_t generation_ = 0;
  int runs_ = 0;
  int values_ = 0;
  TrendTimeAxis time_axis_;
  TrendValueAxis value_axis_;
};

}  // namespace tqm::qt
