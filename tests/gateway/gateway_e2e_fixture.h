#pragma once
// The plant around the gateway in its end-to-end tests: simulated buses on pseudo-terminals,
// a broker, the gateway as a program, tqm26-cli beside them, and the configuration that ties
// them together, written into the test's private directory.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <memory>
#include <vector>

#include "fakes/test_time.h"
#include "plant_processes.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace tqm::e2e {

// Bounds, not waits: each is far above what the event normally takes.
inline const int kBoundMs = test::ScaledMs(30000);
// The default response timeout at 9600 baud (both frames and the allowance).
constexpr int kTimeoutMs = 117;
// What a loaded test machine may add to any time the gateway keeps: the gateway's thread,
// the broker and the subscriber may each wait for a processor. How exactly the gateway keeps
// its times is shown on virtual time (line_poller_test); here the bounds only tell a stall
// or a loss from a late wake.
inline const int kSlackMs = test::ScaledMs(400);

inline QJsonObject JsonOf(const QString& text) {
  return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The time a reading was taken, in ms since the epoch.
inline qint64 TimeOf(const MqttMessage& m) {
  return QDateTime::fromString(JsonOf(m.payload)[QStringLiteral("time")].toString(),
                               Qt::ISODateWithMs)
      .toMSecsSinceEpoch();
}

struct CliRun {
  int code = -1;
  QString out;
  QString err;
};

inline CliRun Cli(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TQM26_PORTS"), QString());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TQM_CLI_EXE), args);
  if (!p.waitForFinished(kBoundMs)) StopProcess(p);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

class GatewayE2e : public ::testing::Test {
 protected:
  struct Line {
    QString name;
    QString link;
    std::vector<int> stations;
    std::unique_ptr<SimProcess> sim;
  };

  // A simulated bus of modules 1..count (steady temperatures, drawn per line from its
  // seed), with -v so that what reaches each module is logged.
  Line& StartLine(const QString& name, int count, QStringList extra = {}) {
    auto& line = lines_.emplace_back();
    line.name = name;
    line.link = dir_.filePath(name);
    QStringList stations;
    for (int s = 1; s <= count; ++s) {
      line.stations.push_back(s);
      stations << QString::number(s);
    }
    line.sim = std::make_unique<SimProcess>();
    extra << QStringLiteral("--stations") << stations.join(QLatin1Char(','))
          << QStringLiteral("--steady") << QStringLiteral("-v") << QStringLiteral("--seed")
          << QString::number(lines_.size() * 7);
    EXPECT_TRUE(line.sim->Start(extra, line.link)) << line.sim->Error().toStdString();
    return line;
  }

  // A value as tqm26-cli reads it straight from the line, before the gateway takes it.
  static double Read(const Line& line, int station, const QString& param) {
    const CliRun r =
        Cli({QStringLiteral("read"), param, QStringLiteral("--port"), line.link,
             QStringLiteral("--station"), QString::number(station), QStringLiteral("--json")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return JsonOf(r.out)[QStringLiteral("parameters")]
        .toObject()[param]
        .toObject()[QStringLiteral("value")]
        .toDouble();
  }

  // The configuration's [[line]] sections for the lines started, each module reading
  // `read` every `interval` s; `module_extra` is added to every module.
  QString LinesToml(const QString& read, double interval, const QString& line_extra = {},
                    const QString& module_extra = {}) const {
    QString text;
    for (const Line& line : lines_) {
      text += QStringLiteral("[[line]]\nname = \"%1\"\nport = \"%2\"\n%3\n")
                  .arg(line.name, line.link, line_extra);
      for (int s : line.stations) {
        text += QStringLiteral("[[line.module]]\nstation = %1\nread = %2\ninterval = %3\n%4\n")
                    .arg(s)
                    .arg(read)
                    .arg(interval)
                    .arg(module_extra);
      }
    }
    return text;
  }

  QString WriteConfig(const QString& text, const QString& name = QStringLiteral("gateway.toml")) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return path;
  }

  // The broker's section, and the metrics' (never the default port, which a gateway of the
  // machine's own may hold).
  QString MqttToml(const QString& extra = {}) const {
    return QStringLiteral(
               "[gateway]\nname = \"e2e\"\n[mqtt]\nbroker = \"tcp://127.0.0.1:%1\"\n%2\n")
               .arg(broker_port_)
               .arg(extra) +
           MetricsToml();
  }
  QString MetricsToml() const {
    return QStringLiteral("[metrics]\nlisten = \"127.0.0.1:%1\"\n").arg(metrics_port_);
  }

  void StartBroker(bool persistence = false) {
    broker_port_ = FreeLoopbackPort();
    ASSERT_TRUE(broker_.Start(dir_.path(), broker_port_, persistence))
        << broker_.Log().toStdString();
  }

  void StartGateway(const QString& config, const QStringList& options = {}) {
    ASSERT_TRUE(gateway_.Start(QStringList(options) << config));
    ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("running"), kBoundMs))
        << gateway_.Log().toStdString();
  }

  QByteArray Metrics() { return HttpGet(metrics_port_, QStringLiteral("/metrics")); }
  // The broker back: the gateway connected to it and has handed over all it kept.
  bool WaitUntilTheBufferIsHandedOver(int bound_ms) {
    return QTest::qWaitFor(
        [&] {
          const QByteArray m = Metrics();
          return Sample(m, QStringLiteral("tqm26_mqtt_connected")) == 1 &&
                 Sample(m, QStringLiteral("tqm26_mqtt_buffered")) == 0;
        },
        bound_ms);
  }
  double Metric(const QString& series) { return Sample(Metrics(), series); }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "--- gateway log\n" << gateway_.Log().toStdString() << "\n";
      for (Line& line : lines_) {
        std::cerr << "--- the last of " << line.name.toStdString() << "'s log\n"
                  << line.sim->Log().right(6000).toStdString() << "\n";
      }
    }
  }

  QTemporaryDir dir_;
  std::vector<Line> lines_;
  BrokerProcess broker_;
  GatewayProcess gateway_;
  uint16_t broker_port_ = 0;
  uint16_t metrics_port_ = FreeLoopbackPort();
};

}  // namespace tqm::e2e
