// The gateway's Modbus TCP door under load, as programs: tqm26-sim with three modules on one
// line at 9600 baud, the gateway polling each module's temperature every 0.5 s, and eight
// Modbus TCP clients on loopback reading as fast as they can.
//
// 1. Time per read: one client's reads one after another through the door, against the
//    master library's direct reads on the same simulated line (before the gateway holds it).
// 2. Without the cache: eight clients read a register the gateway does not poll. Reads per
//    second in all, each module's longest gap between two polls against its interval (from
//    the simulator's log of what it heard), the line's load, and each client's longest wait
//    against the queue ahead of it (the exchange under way, the other seven clients', one
//    round of the line's polls, and its own).
// 3. With modbus_tcp_cache: eight clients read the polled temperatures. Reads per second in
//    all, and the line's load beside the load of the polls alone.
//
// Not a test: nothing is asserted. Run it on an idle machine:
//   build/bench/bench_modbus_tcp [seconds per measurement]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "master/exchange.h"
#include "master/open_line.h"
#include "plant_processes.h"
#include "protocol/mbap.h"
#include "protocol/parameters.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace {

using namespace tqm;
using namespace tqm::e2e;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr double kInterval = 0.5;

// A blocking Modbus TCP client on loopback.
class Client {
 public:
  explicit Client(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One read of `reg` at `unit`; false when no whole reply came (or an exception).
  bool Read(uint8_t unit, uint16_t reg) {
    if (!ok_) return false;
    const ByteArray request =
        EncodeAdu({++id_,
                   unit,
                   {0x03, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg & 0xFF), 0, 1}});
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      return false;
    }
    ByteArray reply;
    while (true) {
      const AduScan scan = ScanAdu(reply, AduSide::Reply);
      if (scan.state == AduScan::State::Complete) {
        return scan.adu.transaction == id_ && scan.adu.pdu[0] == 0x03;
      }
      if (scan.state == AduScan::State::Malformed) return false;
      uint8_t chunk[64];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      reply.insert(reply.end(), chunk, chunk + n);
    }
  }

 private:
  int fd_;
  bool ok_ = false;
  uint16_t id_ = 0;
};

struct Load {
  double reads_per_second = 0;
  double max_wait_ms = 0;
  double mean_wait_ms = 0;
  int failures = 0;
};

// `clients` threads, client i reading `reg` at station i % 3 + 1, for `seconds`; the event
// loop runs meanwhile, so the programs' output is taken as it comes.
Load Hammer(uint16_t port, uint16_t reg, int seconds) {
  std::atomic<bool> stop{false};
  std::vector<long> counts(kClients, 0);
  std::vector<double> max_wait(kClients, 0);
  std::vector<double> sum_wait(kClients, 0);
  std::vector<int> failures(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      Client client(port);
      while (!stop) {
        const auto start = Clock::now();
        const bool ok = client.Read(static_cast<uint8_t>(i % 3 + 1), reg);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!ok) {
          ++failures[i];
          if (failures[i] > 10) return;
          continue;
        }
        ++counts[i];
        sum_wait[i] += ms;
        max_wait[i] = std::max(max_wait[i], ms);
      }
    });
  }
  const auto start = Clock::now();
  QTest::qWait(seconds * 1000);
  stop = true;
  for (auto& t : threads) t.join();
  const double span = std::chrono::duration<double>(Clock::now() - start).count();
  Load load;
  long total = 0;
  double sum = 0;
  for (int i = 0; i < kClients; ++i) {
    total += counts[i];
    sum += sum_wait[i];
    load.max_wait_ms = std::max(load.max_wait_ms, max_wait[i]);
    load.failures += failures[i];
  }
  load.reads_per_second = static_cast<double>(total) / span;
  load.mean_wait_ms = total > 0 ? sum / static_cast<double>(total) : 0;
  return load;
}

// From the simulator's log: for each station, the longest gap between two polls of its
// temperature heard after `from_ms` (the log's own clock).
std::map<int, double> LongestPollGaps(const QString& log, double from_ms) {
  static const QRegularExpression line(
      QStringLiteral(R"(\[\s*(\d+)\.(\d+) ms\] rx (0[1-3]) 03 00 00 00 01)"));
  std::map<int, double> last;
  std::map<int, double> longest;
  auto it = line.globalMatch(log);
  while (it.hasNext()) {
    const auto m = it.next();
    const double at = m.captured(1).toDouble() + m.captured(2).toDouble() / 1000.0;
    const int station = m.captured(3).toInt(nullptr, 16);
    if (at < from_ms) continue;
    if (last.count(station)) longest[station] = std::max(longest[station], at - last[station]);
    last[station] = at;
  }
  return longest;
}

double LastLogMs(const QString& log) {
  static const QRegularExpression stamp(QStringLiteral(R"(\[\s*(\d+)\.(\d+) ms\])"));
  double at = 0;
  auto it = stamp.globalMatch(log);
  while (it.hasNext()) {
    const auto m = it.next();
    at = m.captured(1).toDouble() + m.captured(2).toDouble() / 1000.0;
  }
  return at;
}

double LineLoad(uint16_t metrics) {
  return Sample(HttpGet(metrics, QStringLiteral("/metrics")),
                QStringLiteral("tqm26_line_load_ratio{line=\"hall-a\"}"));
}

bool StartGateway(GatewayProcess& gateway, QTemporaryDir& dir, const QString& device, uint16_t door,
                  uint16_t metrics, bool cache) {
  QString config = QStringLiteral(
                       "[metrics]\nlisten = \"127.0.0.1:%1\"\n[[line]]\nname = "
                       "\"hall-a\"\nport = \"%2\"\nmodbus_tcp = \"%3\"\n"
                       "modbus_tcp_cache = %4\n")
                       .arg(metrics)
                       .arg(device)
                       .arg(door)
                       .arg(cache ? QStringLiteral("true") : QStringLiteral("false"));
  for (int s = 1; s <= 3; ++s) {
    config +=
        QStringLiteral("[[line.module]]\nstation = %1\ninterval = %2\n").arg(s).arg(kInterval);
  }
  const QString path = dir.filePath(QStringLiteral("gateway.toml"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write(config.toUtf8());
  file.close();
  return gateway.Start({path}) && gateway.WaitForLog(QStringLiteral("running"), 20000) &&
         WaitUntilListening(door, 20000);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QTemporaryDir dir;
  SimProcess sim;
  if (!sim.Start({QStringLiteral("--stations"), QStringLiteral("1,2,3"), QStringLiteral("--steady"),
                  QStringLiteral("-v")},
                 dir.filePath(QStringLiteral("line")))) {
    std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
    return 1;
  }
  const master::LinkSettings link{};
  constexpr int kReads = 200;

  // 1. Direct reads on the line, one after another.
  double direct_ms = 0;
  {
    auto opened = master::OpenLine(sim.Device().toStdString(), link);
    if (!std::holds_alternative<std::unique_ptr<master::ILine>>(opened)) {
      std::fprintf(stderr, "cannot open the simulated line\n");
      return 1;
    }
    auto line = std::move(std::get<std::unique_ptr<master::ILine>>(opened));
    master::Exchange exchange(*line, link, master::ExchangeOptions{});
    const auto start = Clock::now();
    for (int i = 0; i < kReads; ++i) (void)exchange.Read(1, 0);
    direct_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kReads;
  }

  const uint16_t door = FreeLoopbackPort();
  const uint16_t metrics = FreeLoopbackPort();
  {
    GatewayProcess gateway;
    if (!StartGateway(gateway, dir, sim.Device(), door, metrics, false)) {
      std::fprintf(stderr, "the gateway did not start:\n%s\n", qPrintable(gateway.Log()));
      return 1;
    }
    QTest::qWait(6000);  // the polls alone for a load span
    const double polls_load = LineLoad(metrics);
    double door_ms = 0;
    {
      Client client(door);
      const auto start = Clock::now();
      for (int i = 0; i < kReads; ++i) client.Read(1, 0);
      door_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kReads;
    }
    std::printf(
        "time per read at 9600 baud: direct %.2f ms, through the door %.2f ms "
        "(one client, the gateway polling 3 modules every %.1f s; the polls' load %.2f)\n",
        direct_ms, door_ms, kInterval, polls_load);

    const double from = LastLogMs(sim.Log());
    const Load load = Hammer(door, RegisterOf("sensor-calibration"), seconds);
    const double line_load = LineLoad(metrics);
    std::printf(
        "without the cache, %d clients reading an unpolled register for %d s: %.1f "
        "reads/s in all, %d failed; line load %.2f; wait per read mean %.1f ms, longest "
        "%.1f ms (the queue ahead at most: the exchange under way, the %d others', a round "
        "of 3 polls and its own, %d exchanges: %.1f ms)\n",
        kClients, seconds, load.reads_per_second, load.failures, line_load, load.mean_wait_ms,
        load.max_wait_ms, kClients - 1, kClients + 4, (kClients + 4) * direct_ms);
    for (const auto& [station, gap] : LongestPollGaps(sim.Log(), from)) {
      std::printf(
          "  station %d: longest gap between polls %.1f ms (interval %.0f ms, %+.1f ms, "
          "one exchange %.1f ms)\n",
          station, gap, kInterval * 1000, gap - kInterval * 1000, direct_ms);
    }
    gateway.Stop();
  }
  {
    GatewayProcess gateway;
    if (!StartGateway(gateway, dir, sim.Device(), door, metrics, true)) {
      std::fprintf(stderr, "the gateway did not start:\n%s\n", qPrintable(gateway.Log()));
      return 1;
    }
    QTest::qWait(6000);
    const double polls_load = LineLoad(metrics);
    const Load load = Hammer(door, RegisterOf("temperature"), seconds);
    QTest::qWait(1000);
    const double line_load = LineLoad(metrics);
    std::printf(
        "with the cache, %d clients reading the polled temperatures for %d s: %.0f "
        "reads/s in all, %d failed; line load %.3f (the polls alone %.3f); wait per read "
        "mean %.3f ms, longest %.1f ms\n",
        kClients, seconds, load.reads_per_second, load.failures, line_load, polls_load,
        load.mean_wait_ms, load.max_wait_ms);
    gateway.Stop();
  }
  return 0;
}
