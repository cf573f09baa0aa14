// tqm26-gateway against simulated lines, as programs: reads per second on one line at 9600
// and 38400 baud against what the line allows, then CPU and memory of the gateway polling 8
// lines at their capacity with every reading published to a Mosquitto broker, and the same
// without a broker.
//
// A line's capacity is one read after another with nothing wasted: the request's 8 bytes,
// the module's turnaround (the simulator's 3 ms), the reply's 7 bytes, and the silence of
// 3.5 characters (1.75 ms above 19200 baud) the line needs before the next request.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_gateway_lines [seconds per measurement] [readings for the last memory figure]

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "gateway_plant.h"
#include "master/line_timing.h"
#include "plant_processes.h"
#include "process_stats.h"

namespace {

using namespace tqm;
using namespace tqm::e2e;

constexpr int kTurnaroundMs = 3;

double CapacityPerSecond(int32_t baud) {
  const master::LinkSettings line{baud};
  const master::Micros read = master::FrameTime(line, 8) + kTurnaroundMs * 1000 +
                              master::FrameTime(line, 7) + master::InterFrameSilence(line);
  return 1e6 / static_cast<double>(read);
}

double LineAlonePerSecond(int32_t baud) {
  const master::LinkSettings line{baud};
  return 1e6 / static_cast<double>(master::FrameTime(line, 8) + kTurnaroundMs * 1000 +
                                   master::FrameTime(line, 7));
}

void ReadsPerSecond(int32_t baud, int seconds) {
  bench::GatewayPlant plant;
  if (!plant.Start(1, baud, false)) {
    std::printf("%6d baud: the plant did not start\n", baud);
    return;
  }
  const double before = bench::Answered(plant.metrics, 1);
  QElapsedTimer span;
  span.start();
  QTest::qWait(seconds * 1000);
  const double rate = (bench::Answered(plant.metrics, 1) - before) * 1000.0 /
                      static_cast<double>(span.elapsed());
  std::printf("%6d baud: %6.1f reads/s; capacity %6.1f/s (%.2f of it); line alone %6.1f/s "
              "(%.2f of it)\n",
              baud, rate, CapacityPerSecond(baud), rate / CapacityPerSecond(baud),
              LineAlonePerSecond(baud), rate / LineAlonePerSecond(baud));
}

// With a broker, every reading is published; without one, the figure is the lines' own work
// (polling, the readings cache, the metrics), and the difference the MQTT client's.
void EightLines(int seconds, double last_readings, bool with_broker) {
  bench::GatewayPlant plant;
  if (!plant.Start(8, 9600, with_broker)) {
    std::printf("8 lines: the plant did not start\n");
    return;
  }
  const std::string pid = std::to_string(plant.gateway.ProcessId());
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const long long cpu_before = bench::CpuTicks(pid);
  const double before = bench::Answered(plant.metrics, 8);
  QElapsedTimer span;
  span.start();
  QTest::qWait(seconds * 1000);
  const double cpu = static_cast<double>(bench::CpuTicks(pid) - cpu_before) / tick;
  const double wall = static_cast<double>(span.elapsed()) / 1000.0;
  const double rate = (bench::Answered(plant.metrics, 8) - before) / wall;
  std::printf("8 lines at 9600, %s: %.0f reads/s (%.0f per line), gateway CPU %.2f %% "
              "of a core\n",
              with_broker ? "all to MQTT" : "no broker", rate, rate / 8, 100.0 * cpu / wall);
  if (last_readings < 1e4) return;
  std::printf("  resident memory by readings taken:\n");
  for (double mark = 1e4; mark <= last_readings; mark *= 10) {
    for (double m : {mark, 3 * mark}) {
      if (m > last_readings) break;
      if (!QTest::qWaitFor([&] { return bench::Answered(plant.metrics, 8) >= m; },
                           static_cast<int>(m / rate * 1000 * 2 + 60000))) {
        std::printf("    %9.0f: not reached\n", m);
        return;
      }
      std::printf("    %9.0f: %6ld kB\n", m, bench::ResidentKb(pid));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const double last = argc > 2 ? std::atof(argv[2]) : 1e5;
  ReadsPerSecond(9600, seconds);
  ReadsPerSecond(38400, seconds);
  EightLines(seconds * 3, last, true);
  EightLines(seconds * 3, 0, false);
  return 0;
}
