// Memory over a long trend run: the main window's logic on an in-memory view and a scripted
// module, on virtual time, with a TrendRun logging every request to a CSV file and the Qt
// chart (offscreen, not shown) fed after every reading, as the trend window feeds it, and
// painted into an image every 100 reads, so what painting allocates is counted too. The
// module misses one read in 50, so gaps come and go. Prints the resident set size after
// 10^3 and after 10^5 reads (and steps between), so a leak or an unbounded buffer shows as
// growth between the two.
//
// Not a test: nothing is asserted.
//   build/bench/bench_trend_memory [reads]

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include "process_stats.h"
#include "qt/log_file.h"
#include "qt/trend_chart.h"
#include "ui/trend_run.h"
#include "window_rig.h"

namespace {

using tqm::bench::ResidentKb;

class VirtualWallClock : public tqm::IWallClock {
 public:
  explicit VirtualWallClock(tqm::fakes::VirtualClock& clock) : clock_(clock) {}
  tqm::WallTime Now() override {
    return {1'798'761'600'000 + static_cast<int64_t>(clock_.Now()), 60};
  }

 private:
  tqm::fakes::VirtualClock& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  const long reads = argc > 1 ? std::atol(argv[1]) : 100'000;
  // "model": without the Qt chart, to tell the model's share from the chart's.
  const bool with_chart = !(argc > 2 && std::string(argv[2]) == "model");
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;

  tqm::fakes::WindowRig rig;
  long sent = 0;
  rig.serial.AddPort(3).responder = [&](const tqm::ByteArray&, int32_t, int) {
    ++sent;
    if (sent % 50 == 0) return std::optional<tqm::fakes::ScriptedSerial::Answer>();
    const auto tenths = static_cast<uint8_t>(0xE0 + sent % 20);
    return std::optional(
        tqm::fakes::ScriptedSerial::Answer{tqm::WithCrc({0x01, 0x03, 0x02, 0x00, tenths})});
  };
  rig.LoadWith({});
  rig.OpenPort(3);
  rig.view.Box("Slaveaddr").SetText("1");

  tqm::fakes::FakeTimer timer{rig.clock};
  VirtualWallClock wall{rig.clock};
  tqm::TrendRun run(*rig.window, timer, rig.clock, wall);
  tqm::qt::TrendChart chart;
  chart.resize(740, 320);  // as large as in the trend window
  QImage picture(chart.size(), QImage::Format_ARGB32_Premultiplied);
  uint64_t painted_at = 0;
  tqm::ScopedConnection redraw(run.Changed, [&] {
    if (with_chart) chart.Update(run.Series(), run.Stats());
  });
  auto log = tqm::qt::LogFile::Create(dir.filePath(QStringLiteral("trend.csv")));
  if (!std::holds_alternative<std::unique_ptr<tqm::qt::LogFile>>(log)) return 1;
  if (run.StartLog(std::move(std::get<std::unique_ptr<tqm::qt::LogFile>>(log)))) return 1;
  run.SetIntervalMs(tqm::ExchangeTimeMs(9600));
  if (run.Start()) return 1;

  std::printf("%10s %10s %10s %12s\n", "reads", "points", "runs", "RSS kB");
  long next = 1000;
  while (run.Counters().requests < static_cast<uint64_t>(reads)) {
    rig.clock.Advance(1000);
    rig.serial.ForgetHistory();
    // As the tool's event loop does between readings: the chart's pending updates run.
    app.processEvents();
    if (with_chart && run.Counters().requests >= painted_at + 100) {
      painted_at = run.Counters().requests;
      chart.render(&picture);
    }
    if (run.Counters().requests >= static_cast<uint64_t>(next)) {
      std::printf("%10llu %10zu %10d %12ld\n",
                  static_cast<unsigned long long>(run.Counters().requests),
                  run.Series().Points().size(), chart.RunCount(), ResidentKb());
      std::fflush(stdout);
      next *= next < 10'000 ? 10 : 2;
      if (next > reads) next = reads;
    }
  }
  std::printf("no answer %llu, CSV %s\n", static_cast<unsigned long long>(run.Counters().no_answer),
              run.Logging() ? "still logging" : run.Notice().c_str());
  return 0;
}
