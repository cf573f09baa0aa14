#include "qt/trend_chart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace tqm::qt {
namespace {

const QColor kLineColour(0x1f, 0x5f, 0xbf);
constexpr int64_t kMinSpanMs = 10'000;
constexpr int64_t kDayMs = 86'400'000;

}  // namespace

TrendChart::TrendChart(QWidget* parent)
    : QChartView(parent),
      chart_(new QChart),
      time_axis_(new QDateTimeAxis),
      value_axis_(new QValueAxis),
      dots_(new QScatterSeries) {
  chart_->legend()->hide();
  chart_->setMargins(QMargins(4, 4, 4, 4));
  time_axis_->setFormat(QStringLiteral("HH:mm:ss"));
  time_axis_->setTitleText(QCoreApplication::translate("tqm::qt::TrendWindow", "时间"));
  value_axis_->setTitleText(QCoreApplication::translate("tqm::qt::TrendWindow", "温度 (°C)"));
  value_axis_->setLabelFormat(QStringLiteral("%.1f"));
  chart_->addAxis(time_axis_, Qt::AlignBottom);
  chart_->addAxis(value_axis_, Qt::AlignLeft);
  dots_->setMarkerSize(5);
  dots_->setColor(kLineColour);
  dots_->setBorderColor(kLineColour);
  chart_->addSeries(dots_);
  dots_->attachAxis(time_axis_);
  dots_->attachAxis(value_axis_);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(now),
                       QDateTime::fromMSecsSinceEpoch(now + kMinSpanMs));
  value_axis_->setRange(0, 1);
  setChart(chart_);
  setRenderHint(QPainter::Antialiasing);
}

int TrendChart::DrawnPoints() const {
  int n = dots_->count();
  for (std::size_t i = 0; i < used_; ++i) n += runs_[i]->count();
  return n;
}

QLineSeries* TrendChart::NewRun() {
  // Series are kept and reused: a chart that adds and removes series as gaps come and go
  // would churn through Qt's chart items for the life of a run.
  if (used_ < runs_.size()) return runs_[used_++];
  auto* run = new QLineSeries;
  run->setPen(QPen(kLineColour, 1.5));
  chart_->addSeries(run);
  run->attachAxis(time_axis_);
  run->attachAxis(value_axis_);
  runs_.push_back(run);
  ++used_;
  return run;
}

void TrendChart::Append(const TrendPoint& point) {
  if (point.gap) {
    open_run_ = false;
    return;
  }
  const QPointF xy(static_cast<qreal>(point.time_ms), point.value);
  if (open_run_ && used_ > 0) {
    QLineSeries* run = runs_[used_ - 1];
    // A run of one point was drawn as a dot; with its second point it becomes a line.
    if (run->count() == 0) {
      run->append(dots_->at(dots_->count() - 1));
      dots_->remove(dots_->count() - 1);
    }
    run->append(xy);
    return;
  }
  if (used_ >= kMaxRuns) {
    // The oldest two runs become one line across their gap; the second goes back to the
    // pool, empty.
    QList<QPointF> joined = runs_[0]->points();
    joined.append(runs_[1]->points());
    runs_[0]->replace(joined);
    QLineSeries* freed = runs_[1];
    freed->clear();
    runs_.erase(runs_.begin() + 1);
    runs_.push_back(freed);
    --used_;
  }
  NewRun();
  dots_->append(xy);
  open_run_ = true;
}

void TrendChart::Redraw(const TrendSeries& series) {
  for (QLineSeries* run : runs_) run->clear();
  used_ = 0;
  dots_->clear();
  open_run_ = false;
  drawn_ = 0;
  for (const TrendPoint& point : series.Points()) Append(point);
  drawn_ = series.Points().size();
}

void TrendChart::Update(const TrendSeries& series, const TrendStats& stats) {
  if (series.Generation() != generation_ || series.Points().size() < drawn_) {
    generation_ = series.Generation();
    Redraw(series);
  } else {
    const auto& points = series.Points();
    for (; drawn_ < points.size(); ++drawn_) Append(points[drawn_]);
  }
  UpdateAxes(series, stats);
}

void TrendChart::UpdateAxes(const TrendSeries& series, const TrendStats& stats) {
  if (const auto first = series.FirstTime()) {
    const int64_t last = std::max(*series.LastTime(), *first + kMinSpanMs);
    time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(*first),
                         QDateTime::fromMSecsSinceEpoch(last));
    time_axis_->setFormat(last - *first < kDayMs ? QStringLiteral("HH:mm:ss")
                                                 : QStringLiteral("MM-dd HH:mm"));
  }
  if (stats.count > 0) {
    // Every value read lies inside, thinned or not; at least one degree is shown.
    const double middle = (stats.min + stats.max) / 2;
    const double half = std::max((stats.max - stats.min) / 2 * 1.1, 0.5);
    value_axis_->setRange(middle - half, middle + half);
    value_axis_->applyNiceNumbers();
  }
}

}  // namespace tqm::qt
