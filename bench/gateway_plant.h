#pragma once
// The plant the gateway's benchmarks run: tqm26-gateway polling lines of one simulated module
// each, as fast as each line allows, with a Mosquitto broker when asked; the last lines may
// be reached through a serial device server (ser2net, raw TCP) that a benchmark stops and
// starts. Every process is a real program on loopback.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "plant_processes.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace tqm::bench {

// Requests answered on line `name`, from the gateway's own metrics `text`.
inline double AnsweredOn(const QByteArray& text, const QString& name) {
  const double n = e2e::Sample(
      text, QStringLiteral("tqm26_requests_total{line=\"%1\",result=\"ok\"}").arg(name));
  return std::isnan(n) ? 0 : n;
}

// Requests answered, over lines l0 .. l(lines-1).
inline double Answered(uint16_t metrics, int lines) {
  const QByteArray text = e2e::HttpGet(metrics, QStringLiteral("/metrics"));
  double sum = 0;
  for (int i = 0; i < lines; ++i) sum += AnsweredOn(text, QStringLiteral("l%1").arg(i));
  return sum;
}

struct GatewayPlant {
  QTemporaryDir dir;
  std::vector<std::unique_ptr<e2e::SimProcess>> sims;
  // The device servers in front of the last lines, in line order.
  std::vector<std::unique_ptr<e2e::Ser2netProcess>> servers;
  e2e::BrokerProcess broker;
  e2e::GatewayProcess gateway;
  uint16_t metrics = e2e::FreeLoopbackPort();
  uint16_t broker_port = 0;
  int lines = 0;

  // The modules, their servers and the broker: `count` lines l0.. at `baud`, the last `served`
  // of them through ser2net.
  bool StartPeers(int count, int32_t baud, bool with_broker, int served = 0) {
    lines = count;
    config_ = QStringLiteral("[gateway]\nname = \"bench\"\n[metrics]\nlisten = \"127.0.0.1:%1\"\n")
                  .arg(metrics);
    if (with_broker) {
      broker_port = e2e::FreeLoopbackPort();
      if (!broker.Start(dir.path(), broker_port)) return false;
      config_ += QStringLiteral("[mqtt]\nbroker = \"tcp://127.0.0.1:%1\"\n").arg(broker_port);
    }
    for (int i = 0; i < count; ++i) {
      auto sim = std::make_unique<e2e::SimProcess>();
      const QString name = QStringLiteral("l%1").arg(i);
      if (!sim->Start({QStringLiteral("--steady"), QStringLiteral("--baud"), QString::number(baud)},
                      dir.filePath(name))) {
        std::fprintf(stderr, "%s\n", qPrintable(sim->Error()));
        return false;
      }
      QString port = dir.filePath(name);
      if (i >= count - served) {
        auto server = std::make_unique<e2e::Ser2netProcess>();
        const QString server_dir = dir.filePath(name + QStringLiteral("-server"));
        if (!QDir().mkpath(server_dir) ||
            !server->Start(sim->Device(), QStringLiteral("%1n81").arg(baud), server_dir)) {
          std::fprintf(stderr, "%s\n", qPrintable(server->Error()));
          return false;
        }
        port = server->TcpAddress();
        servers.push_back(std::move(server));
      }
      sims.push_back(std::move(sim));
      config_ += QStringLiteral(
                     "[[line]]\nname = \"%1\"\nport = \"%2\"\nbaud = %3\n"
                     "[[line.module]]\nstation = 1\ninterval = 0.001\n")
                     .arg(name, port)
                     .arg(baud);
    }
    return true;
  }

  // The gateway, once every line has answered 20 reads.
  bool StartGateway() {
    const QString path = dir.filePath(QStringLiteral("gateway.toml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(config_.toUtf8());
    file.close();
    return gateway.Start({path}) && gateway.WaitForLog(QStringLiteral("running"), 20000) &&
           QTest::qWaitFor([&] { return Answered(metrics, lines) >= 20 * lines; }, 20000);
  }

  bool Start(int count, int32_t baud, bool with_broker) {
    return StartPeers(count, baud, with_broker) && StartGateway();
  }

 private:
  QString config_;
};

}  // namespace tqm::bench
