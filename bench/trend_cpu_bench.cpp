// CPU of the tool while a trend run logs at a 1 s interval: the real main window and trend
// window (offscreen, shown), the serial layer over Qt SerialPort and tqm26-sim in its own
// process on its paced pseudo-terminal, the CSV log on a file. After a 5 s warm-up the
// user and system time of this process (the tool's whole code path: timers, polls, the
// exchange, the chart, the log) and of the module are read from /proc over the measured
// span, and given as a share of one core.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_trend_cpu [seconds]

#include <unistd.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui_doubles.h"
#include "process_stats.h"
#include "qt/fonts.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "qt/trend_window.h"
#include "serial/port_map.h"
#include "sim_process.h"
#include "ui/frm_main.h"

namespace {

using tqm::bench::CpuTicks;

void RunFor(int ms) {
  QTest::qWait(ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tqm::qt::InstallFontSubstitutions();
  QTemporaryDir dir;

  tqm::e2e::SimProcess sim;
  const QString link = dir.filePath(QStringLiteral("module"));
  if (!sim.Start({"--steady"}, link)) {
    std::fprintf(stderr, "%s\n", sim.Error().toLocal8Bit().constData());
    return 1;
  }
  qputenv(tqm::kPortsEnvironmentVariable, ("1=" + link).toLocal8Bit());
  tqm::QtSerialLayer layer([] { return std::vector<std::string>{}; });
  if (!layer.SetPortOverrides("").ok()) return 1;
  tqm::QtTickCounter ticks;
  tqm::qt::testing::MemorySettings settings;
  settings.values["Config/ComPort"] = "1";
  settings.values["Config/Baudrate"] = "3";  // 9600
  tqm::qt::testing::RecordingMessages messages;
  tqm::qt::MainWindow window(layer, ticks, settings, &messages);
  window.ShowWindow();
  window.Logic().cmdOpenPort_Click();
  window.TextBox("Slaveaddr")->SetText("1");
  window.OpenTrend();
  tqm::qt::TrendWindow& trend = *window.Trend();
  if (!trend.StartLogTo(dir.filePath(QStringLiteral("trend.csv")))) return 1;
  trend.StartClicked();
  if (!trend.Run().Running()) {
    std::fprintf(stderr, "the run did not start\n");
    return 1;
  }

  RunFor(5000);
  const std::string self = std::to_string(getpid());
  const std::string module = std::to_string(sim.ProcessId());
  const long long tool_before = CpuTicks(self);
  const long long sim_before = CpuTicks(module);
  const uint64_t reads_before = trend.Run().Counters().requests;
  QElapsedTimer wall;
  wall.start();
  RunFor(seconds * 1000);
  const double span_s = static_cast<double>(wall.elapsed()) / 1000.0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double tool_s = static_cast<double>(CpuTicks(self) - tool_before) / tick;
  const double sim_s = static_cast<double>(CpuTicks(module) - sim_before) / tick;
  const auto& c = trend.Run().Counters();
  std::printf("span %.1f s, reads %llu (answers %llu, no answer %llu), logging %s\n", span_s,
              static_cast<unsigned long long>(c.requests - reads_before),
              static_cast<unsigned long long>(c.answers),
              static_cast<unsigned long long>(c.no_answer), trend.Run().Logging() ? "yes" : "no");
  std::printf("tool:   %.2f s CPU = %.2f %% of one core\n", tool_s, 100.0 * tool_s / span_s);
  std::printf("module: %.2f s CPU = %.2f %% of one core\n", sim_s, 100.0 * sim_s / span_s);
  return 0;
}
