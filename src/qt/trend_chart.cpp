#include "qt/trend_chart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace tqm::qt {
namespace {

// The colours of a light chart: a white card on the window's own background, light grey
// grid and axes, dark grey labels, the line in blue.
const QColor kLineColour(0x1f, 0x5f, 0xbf);
const QColor kCardColour(0xff, 0xff, 0xff);
const QColor kAxisColour(0xd6, 0xd6, 0xd6);
const QColor kGridColour(0xe2, 0xe2, 0xe2);
const QColor kLabelColour(0x40, 0x40, 0x44);
constexpr double kLineWidth = 1.5;
constexpr double kDotDiameter = 5;
constexpr double kCardInset = 9;  // from the widget's edge to the card
constexpr double kCardRadius = 5;
constexpr double kPadding = 8;  // from the card's edge to the texts
constexpr double kTickLength = 5;
constexpr double kLabelGap = 4;  // between tick and label, label and title

QFont TitleFont(const QFont& labels) {
  QFont font = labels;
  font.setBold(true);
  return font;
}

}  // namespace

TrendChart::TrendChart(QWidget* parent)
    : QWidget(parent),
      time_axis_(TimeAxisFrom(QDateTime::currentMSecsSinceEpoch())),
      value_axis_(NiceValueAxis(0, 1)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString TrendChart::TimeTitle() {
  return QCoreApplication::translate("tqm::qt::TrendWindow", "时间");
}

QString TrendChart::ValueTitle() {
  return QCoreApplication::translate("tqm::qt::TrendWindow", "温度 (°C)");
}

void TrendChart::Append(const TrendPoint& point) {
  if (!point.gap) {
    if (points_.empty() || points_.back().gap) ++runs_;
    ++values_;
  }
  points_.push_back(point);
}

void TrendChart::Update(const TrendSeries& series, const TrendStats& stats) {
  const auto& points = series.Points();
  if (series.Generation() != generation_ || points.size() < points_.size()) {
    // Thinned or cleared: what was copied no longer matches. The copy keeps its capacity,
    // which the series' bound limits.
    generation_ = series.Generation();
    points_.clear();
    runs_ = 0;
    values_ = 0;
  }
  for (std::size_t i = points_.size(); i < points.size(); ++i) Append(points[i]);
  // Before the first reading (and after a clear) the axes keep what they showed.
  if (const auto axis = TimeAxisFor(series)) time_axis_ = *axis;
  if (const auto axis = ValueAxisFor(stats)) value_axis_ = *axis;
  update();
}

QStringList TrendChart::TimeLabels() const {
  const QString format =
      time_axis_.with_date ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("HH:mm:ss");
  QStringList labels;
  for (const int64_t t : time_axis_.Ticks()) {
    labels << QDateTime::fromMSecsSinceEpoch(t).toString(format);
  }
  return labels;
}

QStringList TrendChart::ValueLabels() const {
  QStringList labels;
  for (const double v : value_axis_.Ticks()) labels << QString::asprintf("%.1f", v);
  return labels;
}

QRectF TrendChart::PlotArea() const {
  const QFontMetricsF labels(font());
  const QFontMetricsF titles(TitleFont(font()));
  double widest = 0;
  for (const QString& label : ValueLabels()) {
    widest = std::max(widest, labels.horizontalAdvance(label));
  }
  // The last time label is centred on the axis' right end and must fit in the card.
  const double right_overhang = labels.horizontalAdvance(TimeLabels().back()) / 2;
  const double inset = kCardInset + kPadding;
  const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  const double left =
      std::round(inner.left() + titles.height() + kLabelGap + widest + kLabelGap + kTickLength);
  const double top = std::round(inner.top() + labels.height() / 2);
  const double right = std::round(inner.right() - right_overhang);
  const double bottom = std::round(inner.bottom() - titles.height() - kLabelGap - labels.height() -
                                   kLabelGap - kTickLength);
  // A window squeezed below its minimum still gets a plot area, if a thin one.
  return QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), std::max(bottom, top + 1)));
}

TrendPlotScale TrendChart::Scale() const {
  const QRectF plot = PlotArea();
  return {plot.left(), plot.top(), plot.right(), plot.bottom(), time_axis_, value_axis_};
}

void TrendChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCardColour);
  painter.drawRoundedRect(QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset),
                          kCardRadius, kCardRadius);
  const TrendPlotScale scale = Scale();
  PaintAxes(painter, scale);
  PaintRuns(painter, scale);
}

void TrendChart::PaintAxes(QPainter& painter, const TrendPlotScale& scale) const {
  const QRectF plot(QPointF(scale.left, scale.top), QPointF(scale.right, scale.bottom));
  std::vector<double> xs;
  for (const int64_t t : time_axis_.Ticks()) xs.push_back(std::round(scale.At({t, 0, false}).x));
  std::vector<double> ys;
  for (const double v : value_axis_.Ticks()) {
    ys.push_back(std::round(scale.At({time_axis_.first_ms, v, false}).y));
  }

  // Grid and axes in whole pixels, sharp.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kGridColour, 1));
  for (const double x : xs) painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  for (const double y : ys) painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  painter.setPen(QPen(kAxisColour, 1));
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  for (const double x : xs) {
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
  }
  for (const double y : ys) {
    painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
  }

  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF metrics(font());
  const double label_height = metrics.height();
  constexpr double kRoom = 1000;  // wider than any label: the text is aligned, not cut
  painter.setPen(kLabelColour);
  painter.setFont(font());
  const QStringList values = ValueLabels();
  for (std::size_t i = 0; i < ys.size() && i < static_cast<std::size_t>(values.size()); ++i) {
    const double right = plot.left() - kTickLength - kLabelGap;
    painter.drawText(QRectF(right - kRoom, ys[i] - label_height / 2, kRoom, label_height),
                     Qt::AlignRight | Qt::AlignVCenter, values[static_cast<qsizetype>(i)]);
  }
  const QStringList times = TimeLabels();
  const double labels_top = plot.bottom() + kTickLength + kLabelGap;
  for (std::size_t i = 0; i < xs.size() && i < static_cast<std::size_t>(times.size()); ++i) {
    painter.drawText(QRectF(xs[i] - kRoom / 2, labels_top, kRoom, label_height),
                     Qt::AlignHCenter | Qt::AlignTop, times[static_cast<qsizetype>(i)]);
  }

  const QFont title_font = TitleFont(font());
  const double title_height = QFontMetricsF(title_font).height();
  painter.setFont(title_font);
  painter.drawText(
      QRectF(plot.left(), labels_top + label_height + kLabelGap, plot.width(), title_height),
      Qt::AlignHCenter | Qt::AlignTop, TimeTitle());
  // The value axis' title reads upwards beside its labels.
  painter.save();
  painter.translate(kCardInset + kPadding + title_height / 2, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-kRoom / 2, -title_height / 2, kRoom, title_height), Qt::AlignCenter,
                   ValueTitle());
  painter.restore();
}

void TrendChart::PaintRuns(QPainter& painter, const TrendPlotScale& scale) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // Every point lies inside the axes; the clip only keeps a stale one (a clock set back)
  // off the labels.
  const double room = kDotDiameter;
  painter.setClipRect(QRectF(QPointF(scale.left - room, scale.top - room),
                             QPointF(scale.right + room, scale.bottom + room)));
  painter.setPen(QPen(kLineColour, kLineWidth));
  painter.setBrush(Qt::NoBrush);
  QPolygonF polyline;
  std::vector<PlotXY> dots;
  for (const auto run : TrendRuns(points_)) {
    if (run.size() == 1) {
      dots.push_back(scale.At(run.front()));
      continue;
    }
    // Thinned to the pixel columns (DecimateRun): a run of 4000 points on a chart 700
    // pixels wide is drawn with at most 2800.
    const std::vector<PlotXY> line = DecimateRun(run, scale);
    polyline.clear();
    polyline.reserve(static_cast<qsizetype>(line.size()));
    for (const PlotXY& p : line) polyline << QPointF(p.x, p.y);
    painter.drawPolyline(polyline);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(kLineColour);
  for (const PlotXY& dot : dots) {
    painter.drawEllipse(QPointF(dot.x, dot.y), kDotDiameter / 2, kDotDiameter / 2);
  }
  painter.setClipping(false);
}

}  // namespace tqm::qt
