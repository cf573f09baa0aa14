// The cost of painting the trend chart, which the trend window does after every reading:
// after 10^2 readings and after 10^5 (the series at its bound of 4000 points), one reading
// in 50 missed, into an image of the size the window gives the chart.
//
// BM_ChartPaint: the whole chart (card, grid, axes, labels, titles, lines) as it paints.
// BM_LinesThinned: its lines alone, each run thinned to the pixel columns (DecimateRun).
// BM_LinesEveryPoint: the same runs through every point, as a chart without thinning
// would draw them; same pen, antialiased.
//
// Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
//   build/bench/bench_trend_paint

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <optional>

#include "qt/trend_chart.h"
#include "ui/trend_plot.h"

namespace tqm {
namespace {

const QSize kChartSize(740, 320);

struct Filled {
  TrendSeries series;
  TrendStats stats;
  explicit Filled(int64_t readings) {
    for (int64_t i = 0; i < readings; ++i) {
      std::optional<double> value;
      if (i % 50 != 49) {
        value = 23.5 + std::sin(static_cast<double>(i) / 300.0) +
                static_cast<double>(i * 7919 % 13) / 100.0;
        stats.Add(*value);
      }
      series.Add(i * 1000, value);
    }
  }
};

void PaintLines(QImage& image, const qt::TrendChart& chart, bool thinned) {
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 1.5));
  const TrendPlotScale scale = chart.Scale();
  QPolygonF line;
  for (const auto run : TrendRuns(chart.Points())) {
    line.clear();
    if (thinned) {
      for (const PlotXY& p : DecimateRun(run, scale)) line << QPointF(p.x, p.y);
    } else {
      for (const TrendPoint& point : run) {
        const PlotXY p = scale.At(point);
        line << QPointF(p.x, p.y);
      }
    }
    painter.drawPolyline(line);
  }
}

template <typename Paint>
void Measure(benchmark::State& state, Paint paint) {
  const Filled filled(state.range(0));
  qt::TrendChart chart;
  chart.resize(kChartSize);
  chart.Update(filled.series, filled.stats);
  QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    paint(image, chart);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["points"] = static_cast<double>(chart.Points().size());
  state.counters["runs"] = chart.RunCount();
}

void BM_ChartPaint(benchmark::State& state) {
  Measure(state, [](QImage& image, qt::TrendChart& chart) { chart.render(&image); });
}
BENCHMARK(BM_ChartPaint)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LinesThinned(benchmark::State& state) {
  Measure(state, [](QImage& image, qt::TrendChart& chart) { PaintLines(image, chart, true); });
}
BENCHMARK(BM_LinesThinned)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LinesEveryPoint(benchmark::State& state) {
  Measure(state, [](QImage& image, qt::TrendChart& chart) { PaintLines(image, chart, false); });
}
BENCHMARK(BM_LinesEveryPoint)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tqm

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
