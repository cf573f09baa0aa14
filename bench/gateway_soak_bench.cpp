// tqm26-gateway left running, as a plant leaves it: 8 simulated lines at 9600 baud polled at
// their capacity, every reading to Mosquitto and counted by a subscriber of its own; first
// steady, then with the last line's serial device server (ser2net, raw TCP, in front of the
// module's pty) stopped and started again every 5 s. It samples the gateway's resident
// memory, open descriptors and threads over time, counts the line's reconnections (a server
// restart followed by readings from that line again), and checks that what the gateway
// counted as published reached the subscriber.
//
// Two checks of "nothing lost": every stats message the gateway publishes states how many
// messages it had published before it, and the subscriber counts how many it received before
// that message; and at the end, the gateway's count just before SIGTERM against what the
// subscriber holds once the gateway has handed over the rest and gone.
//
// With a fourth argument, the broker is then stopped for that long and started again: the
// gateway keeps what its buffer holds (`buffer`, 100 000 readings by default) and drops the
// rest, counted, so its memory must level off once the buffer is full; sampled with the
// buffer's fill and the drops, then once more after the broker is back and the buffer
// handed over. The subscriber's counts stop meaning anything then (its session is the
// broker's, and goes with it).
//
// Not a test: nothing is asserted.
//   build/bench/bench_gateway_soak [steady s = 600] [fault s = 600] [sample every s]
//                                  [broker away s = 0]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gateway_plant.h"
#include "plant_processes.h"
#include "process_stats.h"
#include "sim_process.h"

namespace {

using namespace tqm;
using namespace tqm::e2e;

constexpr int kLines = 8;
constexpr int kFaultPeriodMs = 5000;
// How long the device server stays away in each period.
constexpr int kServerDownMs = 1000;
const QString kServedLine = QStringLiteral("l7");
const QString kStatsTopic = QStringLiteral("tqm26/gateway/bench/stats");
const QString kProbeTopic = QStringLiteral("tqm26/bench-probe");

// mosquitto_sub on tqm26/# at QoS 1, counting the messages rather than keeping them.
class CountingSubscriber {
 public:
  ~CountingSubscriber() { StopProcess(process_); }

  // Started, and subscribed: a probe published until it comes back. Counting starts after it.
  bool Start(uint16_t port) {
    process_.start(QStringLiteral("mosquitto_sub"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(port), QStringLiteral("-t"), QStringLiteral("tqm26/#"),
                    QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-v")},
                   QIODevice::ReadOnly);
    if (!process_.waitForStarted(20000)) return false;
    for (int attempt = 0; attempt < 20 && !probed_; ++attempt) {
      if (!Publish(port, kProbeTopic, QStringLiteral("probe"))) continue;
      if (QTest::qWaitFor([&] { return Take(), probed_; }, 1000)) break;
    }
    received_ = 0;
    return probed_;
  }

  void Take() {
    partial_ += process_.readAllStandardOutput();
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = partial_.indexOf('\n', start)) >= 0) {
      const QByteArray line = partial_.mid(start, end - start);
      start = end + 1;
      if (line.startsWith(kProbeTopic.toUtf8() + ' ')) {
        probed_ = true;
        continue;
      }
      if (line.startsWith(kStatsTopic.toUtf8() + ' ')) {
        const auto published =
            static_cast<long long>(QJsonDocument::fromJson(line.mid(kStatsTopic.size() + 1))
                                       .object()[QStringLiteral("published")]
                                       .toDouble());
        const long long gap = published - static_cast<long long>(received_);
        worst_gap_ = std::max(worst_gap_, std::abs(gap));
        last_gap_ = gap;
        ++stats_;
      }
      ++received_;
    }
    partial_.remove(0, start);
  }

  uint64_t Received() { return Take(), received_; }
  // Over every stats message so far: its published count less the messages received before it.
  long long WorstGap() const { return worst_gap_; }
  long long LastGap() const { return last_gap_; }
  int Stats() const { return stats_; }

 private:
  QProcess process_;
  QByteArray partial_;
  uint64_t received_ = 0;
  bool probed_ = false;
  long long worst_gap_ = 0;
  long long last_gap_ = 0;
  int stats_ = 0;
};

struct SoakSample {
  const char* phase;
  double at_s;
  long rss_kb;
  long fds;
  long threads;
  double reads;      // answered, every line
  double published;  // the gateway's count
  uint64_t received;
  double buffered;  // waiting for the broker
  double dropped;   // beyond the buffer
};

class Soak {
 public:
  bool Start() {
    if (!plant_.StartPeers(kLines, 9600, true, /*served=*/1)) return false;
    if (!subscriber_.Start(plant_.broker_port)) {
      std::printf("the subscriber did not subscribe\n");
      return false;
    }
    if (!plant_.StartGateway()) return false;
    pid_ = std::to_string(plant_.gateway.ProcessId());
    clock_.start();
    return true;
  }

  void Take(const char* phase) {
    const QByteArray metrics = HttpGet(plant_.metrics, QStringLiteral("/metrics"));
    samples_.push_back({phase, static_cast<double>(clock_.elapsed()) / 1000.0,
                        bench::ResidentKb(pid_), bench::ProcEntries(pid_, "fd"),
                        bench::ProcEntries(pid_, "task"), bench::Answered(plant_.metrics, kLines),
                        Sample(metrics, QStringLiteral("tqm26_mqtt_published_total")),
                        subscriber_.Received(),
                        Sample(metrics, QStringLiteral("tqm26_mqtt_buffered")),
                        Sample(metrics, QStringLiteral("tqm26_mqtt_dropped_total"))});
    const auto& s = samples_.back();
    std::printf(
        "%-6s %7.0f s %8ld kB %4ld fds %3ld threads %10.0f reads %10.0f published "
        "%10llu received %8.0f buffered %10.0f dropped\n",
        s.phase, s.at_s, s.rss_kb, s.fds, s.threads, s.reads, s.published,
        static_cast<unsigned long long>(s.received), s.buffered, s.dropped);
    std::fflush(stdout);
  }

  void Steady(int seconds, int sample_s) {
    const qint64 end = clock_.elapsed() + seconds * 1000LL;
    while (clock_.elapsed() < end) {
      QTest::qWait(static_cast<int>(std::min<qint64>(sample_s * 1000LL, end - clock_.elapsed())));
      subscriber_.Take();
      Take("steady");
    }
  }

  void Faults(int seconds, int sample_s) {
    auto& server = *plant_.servers.front();
    const qint64 end = clock_.elapsed() + seconds * 1000LL;
    qint64 next_sample = clock_.elapsed() + sample_s * 1000LL;
    while (clock_.elapsed() < end) {
      const qint64 period_end = clock_.elapsed() + kFaultPeriodMs;
      server.Stop();
      ++restarts_;
      QTest::qWait(kServerDownMs);
      if (!server.Restart()) {
        std::printf("the device server did not start again: %s\n", qPrintable(server.Error()));
        return;
      }
      QElapsedTimer back;
      back.start();
      const double before =
          bench::AnsweredOn(HttpGet(plant_.metrics, QStringLiteral("/metrics")), kServedLine);
      // Readings from the line again, within what is left of the period (and a little more
      // before it counts as missed).
      const bool answered = QTest::qWaitFor(
          [&] {
            subscriber_.Take();
            return bench::AnsweredOn(HttpGet(plant_.metrics, QStringLiteral("/metrics")),
                                     kServedLine) > before;
          },
          static_cast<int>(std::max<qint64>(period_end - clock_.elapsed(), 0) + 10000));
      if (answered) {
        ++reconnected_;
        worst_back_ms_ = std::max(worst_back_ms_, back.elapsed());
        total_back_ms_ += back.elapsed();
      }
      const qint64 left = period_end - clock_.elapsed();
      if (left > 0) QTest::qWait(static_cast<int>(left));
      if (clock_.elapsed() >= next_sample) {
        Take("fault");
        next_sample += sample_s * 1000LL;
      }
    }
    if (static_cast<double>(clock_.elapsed()) / 1000.0 - samples_.back().at_s > 1) Take("fault");
  }

  void Away(int seconds, int sample_s) {
    plant_.broker.Stop();
    const qint64 end = clock_.elapsed() + seconds * 1000LL;
    while (clock_.elapsed() < end) {
      QTest::qWait(static_cast<int>(std::min<qint64>(sample_s * 1000LL, end - clock_.elapsed())));
      Take("away");
    }
    if (!plant_.broker.Restart()) {
      std::printf("the broker did not start again\n");
      return;
    }
    QElapsedTimer back;
    back.start();
    const bool emptied = QTest::qWaitFor(
        [&] {
          const QByteArray m = HttpGet(plant_.metrics, QStringLiteral("/metrics"));
          return Sample(m, QStringLiteral("tqm26_mqtt_connected")) == 1 &&
                 Sample(m, QStringLiteral("tqm26_mqtt_buffered")) == 0;
        },
        600000);
    std::printf("broker back: the buffer %s in %lld ms\n",
                emptied ? "was handed over" : "was still not empty",
                static_cast<long long>(back.elapsed()));
    Take("back");
  }

  void Finish() {
    const double published = Sample(HttpGet(plant_.metrics, QStringLiteral("/metrics")),
                                    QStringLiteral("tqm26_mqtt_published_total"));
    const QString log = plant_.gateway.Log();
    const int took = plant_.gateway.Stop();
    // What the gateway handed over while stopping reaches the subscriber: counted until it
    // has been quiet for a second.
    uint64_t seen = subscriber_.Received();
    while (QTest::qWaitFor([&] { return subscriber_.Received() > seen; }, 1000)) {
      seen = subscriber_.Received();
    }
    const int opens =
        static_cast<int>(log.count(QStringLiteral("l7: ") + plant_.servers.front()->TcpAddress() +
                                   QStringLiteral(" open at")));
    std::printf(
        "\nserver restarts: %d; followed by readings from %s again: %d (after %.0f ms "
        "on average, %lld ms at most); the gateway's own count of reopenings: %d\n",
        restarts_, qPrintable(kServedLine), reconnected_,
        reconnected_ ? static_cast<double>(total_back_ms_) / reconnected_ : 0.0,
        static_cast<long long>(worst_back_ms_), opens - 1);
    std::printf(
        "published by the gateway before SIGTERM: %.0f; received by the subscriber: %llu "
        "(with the offline status and what it handed over while stopping, in %d ms)\n",
        published, static_cast<unsigned long long>(seen), took);
    std::printf(
        "stats messages: %d; published count less messages received before each: at most "
        "%lld, at the last %lld\n",
        subscriber_.Stats(), subscriber_.WorstGap(), subscriber_.LastGap());
    const auto rate = [&](const char* phase) {
      const SoakSample* first = nullptr;
      const SoakSample* last = nullptr;
      for (const SoakSample& s : samples_) {
        if (std::string(s.phase) != phase) continue;
        if (!first) first = &s;
        last = &s;
      }
      return first && last != first ? (last->reads - first->reads) / (last->at_s - first->at_s) : 0;
    };
    std::printf("reads/s over all lines: steady %.0f, with the faults %.0f\n", rate("steady"),
                rate("fault"));
  }

 private:
  bench::GatewayPlant plant_;
  CountingSubscriber subscriber_;
  std::string pid_;
  QElapsedTimer clock_;
  std::vector<SoakSample> samples_;
  int restarts_ = 0;
  int reconnected_ = 0;
  qint64 worst_back_ms_ = 0;
  qint64 total_back_ms_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int steady = argc > 1 ? std::atoi(argv[1]) : 600;
  const int faults = argc > 2 ? std::atoi(argv[2]) : 600;
  const int sample = argc > 3 ? std::atoi(argv[3]) : std::max(5, (steady + faults) / 40);
  const int away = argc > 4 ? std::atoi(argv[4]) : 0;
  Soak soak;
  if (!soak.Start()) {
    std::printf("the plant did not start\n");
    return 1;
  }
  std::printf(
      "8 lines at 9600 at their capacity, all to MQTT; %d s steady, then %d s with l7's "
      "device server stopped for %d ms every %d ms\n",
      steady, faults, kServerDownMs, kFaultPeriodMs);
  soak.Take("start");
  soak.Steady(steady, sample);
  soak.Faults(faults, sample);
  if (away > 0) {
    std::printf("then the broker away for %d s\n", away);
    soak.Away(away, sample);
  }
  soak.Finish();
  return 0;
}
