// The gateway's memory over 10^4 to 10^6 readings, in this process: the gateway's own code
// (line workers, poll plans, the readings cache, the metrics endpoint, the MQTT client
// publishing every reading to a Mosquitto broker started here) on 8 lines whose modules
// answer at once. Real lines at 9600 baud take 45 minutes for 10^6 readings; these lines
// are fake so that the figure comes in a minute, and their clock skips the line's waits.
//
// Not a test: nothing is asserted.
//   build/bench/bench_gateway_memory [readings]

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>

#include "gateway/gateway.h"
#include "plant_processes.h"
#include "process_stats.h"
#include "ser2net_process.h"
#include "sim/sim_module.h"

namespace {

using namespace tqm;
using namespace tqm::gateway;

// A clock whose waits take no time: the line's silences and turnarounds are skipped.
class SkippingClock : public master::IClock {
 public:
  master::Micros Now() override { return master::SteadyClock().Now() + ahead_; }
  void SleepUntil(master::Micros until) override {
    const master::Micros now = Now();
    if (until > now) ahead_ += until - now;
  }

 private:
  std::atomic<master::Micros> ahead_{0};
};

// A line of simulated modules that answer the moment they are asked.
class InstantLine : public master::ILine {
 public:
  InstantLine() {
    for (uint8_t s = 1; s <= 4; ++s) {
      sim::ModuleConfig config;
      config.address = s;
      config.drift = false;
      modules_.emplace_back(config);
    }
  }
  std::optional<master::LineError> Configure(const master::LinkSettings&) override { return {}; }
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override {
    for (sim::SimModule& m : modules_) {
      if (auto reply = m.HandleRequest(bytes, 0).reply) pending_.insert(pending_.end(), reply->begin(), reply->end());
    }
    return {};
  }
  master::ReadResult Read(std::span<uint8_t> buffer, master::Micros deadline) override {
    if (pending_.empty()) {
      clock_.SleepUntil(deadline);
      return std::size_t{0};
    }
    const std::size_t n = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), n, buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  void DiscardInput() override { pending_.clear(); }
  master::IClock& Clock() override { return clock_; }

 private:
  std::deque<sim::SimModule> modules_;
  std::deque<uint8_t> pending_;
  SkippingClock clock_;
};

double Answered(uint16_t metrics) {
  const QByteArray text = e2e::HttpGet(metrics, QStringLiteral("/metrics"));
  double sum = 0;
  for (int i = 0; i < 8; ++i) {
    const double n = e2e::Sample(
        text, QStringLiteral("tqm26_requests_total{line=\"l%1\",result=\"ok\"}").arg(i));
    if (!std::isnan(n)) sum += n;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double last = argc > 1 ? std::atof(argv[1]) : 1e6;
  QTemporaryDir dir;
  e2e::BrokerProcess broker;
  const uint16_t broker_port = e2e::FreeLoopbackPort();
  if (!broker.Start(dir.path(), broker_port)) {
    std::fprintf(stderr, "mosquitto did not start\n");
    return 1;
  }
  const uint16_t metrics = e2e::FreeLoopbackPort();
  std::string text = "[gateway]\nname = \"bench\"\n[mqtt]\nbroker = \"tcp://127.0.0.1:" +
                     std::to_string(broker_port) + "\"\n[metrics]\nlisten = \"127.0.0.1:" +
                     std::to_string(metrics) + "\"\n";
  for (int i = 0; i < 8; ++i) {
    text += "[[line]]\nname = \"l" + std::to_string(i) + "\"\nport = \"/dev/fake" +
            std::to_string(i) + "\"\n";
    for (int s = 1; s <= 4; ++s) {
      text += "[[line.module]]\nstation = " + std::to_string(s) +
              "\nread = [\"temperature\", \"module-temperature\"]\ninterval = 0.002\n";
    }
  }
  const ConfigResult config = ParseConfig(text);
  if (!std::holds_alternative<GatewayConfig>(config)) {
    std::fprintf(stderr, "the configuration does not parse\n");
    return 1;
  }
  MemoryLog log;
  Gateway gateway(log, [](const std::string&, const master::LinkSettings&) -> master::OpenResult {
    return std::unique_ptr<master::ILine>(std::make_unique<InstantLine>());
  });
  if (auto failure = gateway.Start(std::get<GatewayConfig>(config))) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return 1;
  }
  QElapsedTimer took;
  took.start();
  const long long cpu_start = bench::CpuTicks();
  std::printf("8 fake lines, 32 modules, every reading to MQTT: resident memory by readings\n");
  for (double mark = 1e4; mark <= last; mark *= 10) {
    for (double m : {mark, 3 * mark}) {
      if (m > last) break;
      if (!QTest::qWaitFor([&] { return Answered(metrics) >= m; }, 600000)) {
        std::printf("  %9.0f: not reached\n", m);
        return 1;
      }
      const QByteArray scrape = e2e::HttpGet(metrics, QStringLiteral("/metrics"));
      std::printf("  %9.0f readings after %5.1f s: %6ld kB resident, %6.0f buffered for the "
                  "broker, %3.0f dropped\n",
                  m, static_cast<double>(took.elapsed()) / 1000.0, bench::ResidentKb(),
                  e2e::Sample(scrape, QStringLiteral("tqm26_mqtt_buffered")),
                  e2e::Sample(scrape, QStringLiteral("tqm26_mqtt_dropped_total")));
    }
  }
  const double seconds = static_cast<double>(took.elapsed()) / 1000.0;
  std::printf("  %.0f readings/s, %.2f s of CPU per 10^5 readings\n", last / seconds,
              static_cast<double>(bench::CpuTicks() - cpu_start) /
                  static_cast<double>(sysconf(_SC_CLK_TCK)) / last * 1e5);
  gateway.Stop(2000);
  return 0;
}
