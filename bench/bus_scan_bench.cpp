// The bus window's scan of stations 1..247 at 9600 baud against `tqm26-cli scan --stations
// 1-247` on the same simulated bus: tqm26-sim in its own process (modules at stations 3, 7
// and 12, or a lone module at station 3 where the simulator serves no bus yet), the real
// main window and bus window offscreen over the serial layer on Qt SerialPort, and the
// command-line tool as a process of its own. Each is run `rounds` times, in turn; the
// medians and their ratio are printed.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_bus_scan [rounds]

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui_doubles.h"
#include "qt/bus_window.h"
#include "qt/fonts.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "serial/port_map.h"
#include "sim_process.h"
#include "wait_until.h"
#include "ui/frm_main.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool SimServesABus() {
  QProcess help;
  help.start(QStringLiteral(TQM_SIM_EXE), {QStringLiteral("--help")});
  help.waitForFinished(20000);
  return QString::fromLocal8Bit(help.readAll()).contains(QStringLiteral("--stations"));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tqm::qt::InstallFontSubstitutions();
  QTemporaryDir dir;

  const bool bus = SimServesABus();
  const QStringList sim_args = bus ? QStringList{"--stations", "3,7,12", "--seed", "5"}
                                   : QStringList{"--address", "3", "--steady"};
  tqm::e2e::SimProcess sim;
  const QString link = dir.filePath(QStringLiteral("bus"));
  if (!sim.Start(sim_args, link)) {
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

  std::vector<double> window_s, cli_s;
  std::size_t window_found = 0;
  QString cli_out;
  for (int round = 0; round < rounds; ++round) {
    window.Logic().cmdOpenPort_Click();
    if (!window.Logic().oComm()->PortOpen()) {
      std::fprintf(stderr, "the port did not open\n");
      return 1;
    }
    window.OpenBus();
    tqm::qt::BusWindow& bus_window = *window.Bus();
    bus_window.First().setValue(1);
    bus_window.Last().setValue(247);
    QElapsedTimer took;
    took.start();
    bus_window.ScanClicked();
    // The event loop runs as in the tool: QTest's wait would sleep 10 ms between its turns
    // and hold back the loan of the port.
    if (!tqm::WaitUntil([&] { return !bus_window.Panel().Working(); }, 120000)) return 1;
    window_s.push_back(took.elapsed() / 1000.0);
    window_found = bus_window.Panel().Modules().size();
    window.Logic().cmdClosePort_Click();

    QProcess cli;
    took.restart();
    cli.start(QStringLiteral(TQM_CLI_EXE), {QStringLiteral("scan"), QStringLiteral("--port"), link,
                                            QStringLiteral("--stations"), QStringLiteral("1-247")});
    if (!cli.waitForFinished(120000)) return 1;
    cli_s.push_back(took.elapsed() / 1000.0);
    cli_out = QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed();
  }
  const double w = Median(window_s), c = Median(cli_s);
  std::printf("simulated line: tqm26-sim %s\n",
              sim_args.join(QLatin1Char(' ')).toLocal8Bit().constData());
  std::printf("bus window, stations 1-247 at 9600: %.2f s (median of %d), %zu modules listed\n", w,
              rounds, window_found);
  std::printf("tqm26-cli scan --stations 1-247:   %.2f s (median of %d)\n", c, rounds);
  std::printf("ratio window / cli: %.2f\n", c > 0 ? w / c : 0.0);
  std::printf("tqm26-cli found:\n%s\n", cli_out.toLocal8Bit().constData());
  return 0;
}
