// What line timing does to the tool: the real main window (offscreen) against tqm26-sim on
// its paced pseudo-terminal, at 1200, 9600 and 38400 baud 8N1.
//
// Read latency: from the click on "读取" under "实时温度" to the temperature in its box. It
// is the line's own time for the request and the reply (15 characters), the module's
// turnaround, the port object's end-of-frame silence (100 ms, seen at its 50 ms polls) and
// the window's 300 ms reply wait.
//
// Search time: from the click on "自动查找" to "检测完成!", with the module on COM1 (so no
// other port is walked): the attempts at the slower rates of the search's list each wait out
// their answer wait before the module's own rate is tried.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_paced_line [reads per rate] [searches per rate]
// and copy the table into docs/performance.md.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "gui_doubles.h"
#include "qt/fonts.h"
#include "qt/main_window.h"
#include "serial/port_map.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "sim/line_pacer.h"
#include "sim_process.h"

namespace tqm {
namespace {

constexpr int kBoundMs = 30000;

// The window and the module at one rate, the module reached as COM1.
class Bench {
 public:
  bool Start(int rate) {
    sim_ = std::make_unique<e2e::SimProcess>();
    const QString link = dir_.filePath(QStringLiteral("module"));
    if (!sim_->Start({"--steady", "--baud", QString::number(rate)}, link)) {
      std::fprintf(stderr, "%s\n", sim_->Error().toLocal8Bit().constData());
      return false;
    }
    qputenv(kPortsEnvironmentVariable, ("1=" + link).toLocal8Bit());
    layer_ = std::make_unique<QtSerialLayer>([] { return std::vector<std::string>{}; });
    if (!layer_->SetPortOverrides("").ok()) return false;
    window_ = std::make_unique<qt::MainWindow>(*layer_, ticks_, settings_, &messages_);
    window_->ShowWindow();
    window_->SetExpertView(true);  // the search button is only shown there
    return QTest::qWaitForWindowExposed(window_.get(), kBoundMs);
  }

  // Milliseconds from the click on `button` until `done` holds, checked at every change of
  // `watched` (so the figure has no polling step in it); -1 when it never does.
  template <typename W, typename Signal>
  double TimeClick(const char* button, W& watched, Signal changed, std::function<bool()> done) {
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = -1;
    const auto connection = QObject::connect(&watched, changed, &loop, [&] {
      if (ms < 0 && done()) {
        ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.quit();
      }
    });
    QTimer::singleShot(kBoundMs, &loop, &QEventLoop::quit);
    clock.start();
    QTest::mouseClick(Widget<QPushButton>(button), Qt::LeftButton);
    if (ms < 0) loop.exec();
    QObject::disconnect(connection);
    return ms;
  }

  double Read(int rate) {
    Widget<QComboBox>("ComboPort")
        ->setCurrentIndex(Widget<QComboBox>("ComboPort")->findText("COM1"));
    Widget<QComboBox>("Combt")->setCurrentIndex(
        Widget<QComboBox>("Combt")->findText(QString::number(rate)));
    QTest::mouseClick(Widget<QPushButton>("cmdOpenPort"), Qt::LeftButton);
    Widget<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    QLineEdit& tc = *Widget<QLineEdit>("TC");
    tc.setText(QStringLiteral("old"));
    const double ms = TimeClick("Command8", tc, &QLineEdit::textChanged,
                                [&] { return tc.text() == QStringLiteral("23.5"); });
    QTest::mouseClick(Widget<QPushButton>("cmdClosePort"), Qt::LeftButton);
    return ms;
  }

  double Search() {
    QPlainTextEdit& monitor = *Widget<QPlainTextEdit>("txtMonitor");
    monitor.clear();
    return TimeClick("Command1", monitor, &QPlainTextEdit::textChanged,
                     [&] { return monitor.toPlainText().contains(QStringLiteral("检测完成!")); });
  }

  ~Bench() {
    window_.reset();
    layer_.reset();
    sim_.reset();
    qunsetenv(kPortsEnvironmentVariable);
  }

 private:
  template <typename W>
  W* Widget(const char* name) {
    return qobject_cast<W*>(window_->Control(name));
  }

  QTemporaryDir dir_;
  std::unique_ptr<e2e::SimProcess> sim_;
  std::unique_ptr<QtSerialLayer> layer_;
  QtTickCounter ticks_;
  qt::testing::MemorySettings settings_;
  qt::testing::RecordingMessages messages_;
  std::unique_ptr<qt::MainWindow> window_;
};

struct Spread {
  double median, min, max;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace
}  // namespace tqm

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tqm::qt::InstallFontSubstitutions();
  const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int searches = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  std::printf(
      "| Rate | Line time, request + reply | Read latency, median (min-max) | "
      "Search time, median (min-max) |\n|---|---|---|---|\n");
  for (const int rate : {1200, 9600, 38400}) {
    tqm::Bench bench;
    if (!bench.Start(rate)) return 1;
    std::vector<double> readMs, searchMs;
    for (int i = 0; i < reads; ++i) readMs.push_back(bench.Read(rate));
    for (int i = 0; i < searches; ++i) searchMs.push_back(bench.Search());
    const double lineMs = 15.0 *
                          static_cast<double>(tqm::sim::CharacterTime(
                              {rate, tqm::sim::Parity::None, tqm::sim::StopBits::One})) /
                          1e6;
    const auto r = tqm::Of(readMs);
    const auto s = tqm::Of(searchMs);
    std::printf("| %d 8N1 | %.1f ms | %.0f ms (%.0f-%.0f) | %.0f ms (%.0f-%.0f) |\n", rate, lineMs,
                r.median, r.min, r.max, s.median, s.min, s.max);
    std::fflush(stdout);
  }
  return 0;
}
