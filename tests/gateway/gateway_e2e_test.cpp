// tqm26-gateway as a plant runs it: simulated buses of modules on pseudo-terminals, a real
// Mosquitto broker and mosquitto_sub on loopback ports, tqm26-cli beside it, and Prometheus
// scraping it. Every wait is for an event (a message, a log line, a metric), with a deadline.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "gateway_e2e_fixture.h"
#include "plant_processes.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace tqm::e2e {
namespace {

TEST_F(GatewayE2e, EveryConfiguredReadingArrivesWithItsValueAndUnit) {
  for (const char* name : {"hall-a", "hall-b", "kiln"}) StartLine(QString::fromLatin1(name), 3);
  std::map<QString, double> expected;  // topic -> value
  for (const Line& line : lines_) {
    for (int s : line.stations) {
      for (const char* param : {"temperature", "module-temperature"}) {
        expected[QStringLiteral("tqm26/%1/%2/%3").arg(line.name).arg(s).arg(QLatin1String(param))] =
            Read(line, s, QString::fromLatin1(param));
      }
    }
  }
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/#")));
  StartGateway(
      WriteConfig(MqttToml() +
                  LinesToml(QStringLiteral("[\"temperature\", \"module-temperature\"]"), 0.5)),
      {QStringLiteral("--ha-discovery")});

  const bool all = sub.WaitFor(
      [&](const std::vector<MqttMessage>& messages) {
        std::set<QString> seen;
        for (const MqttMessage& m : messages) {
          if (expected.count(m.topic)) seen.insert(m.topic);
        }
        return seen.size() == expected.size();
      },
      kBoundMs);
  ASSERT_TRUE(all) << "not every reading arrived";
  for (const auto& [topic, value] : expected) {
    SCOPED_TRACE(topic.toStdString());
    const auto on = sub.On(topic);
    ASSERT_FALSE(on.empty());
    const QJsonObject j = JsonOf(on.front().payload);
    EXPECT_EQ(j[QStringLiteral("status")].toString(), QStringLiteral("ok"));
    EXPECT_DOUBLE_EQ(j[QStringLiteral("value")].toDouble(), value);
    EXPECT_EQ(j[QStringLiteral("unit")].toString(), QStringLiteral("°C"));
    EXPECT_TRUE(
        QDateTime::fromString(j[QStringLiteral("time")].toString(), Qt::ISODateWithMs).isValid());
  }
  for (const Line& line : lines_) {
    for (int s : line.stations) {
      const auto availability =
          sub.On(QStringLiteral("tqm26/%1/%2/availability").arg(line.name).arg(s));
      ASSERT_FALSE(availability.empty());
      EXPECT_EQ(availability.back().payload, QStringLiteral("online"));
    }
  }
  EXPECT_FALSE(sub.On(QStringLiteral("tqm26/gateway/e2e/status")).empty());
  // Home Assistant finds a sensor per reading, kept by the broker for whoever comes later.
  SubscriberProcess discovery;
  ASSERT_TRUE(discovery.Start(broker_port_, QStringLiteral("homeassistant/#")));
  ASSERT_TRUE(
      discovery.WaitFor([&](const auto& m) { return m.size() >= expected.size(); }, kBoundMs));
  const auto config = discovery.On(
      QStringLiteral("homeassistant/sensor/tqm26_e2e/kiln_3_module-temperature/config"));
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(JsonOf(config[0].payload)[QStringLiteral("state_topic")].toString(),
            QStringLiteral("tqm26/kiln/3/module-temperature"));
  EXPECT_EQ(Metric(QStringLiteral("tqm26_modules_online{line=\"kiln\"}")), 3);

  // SIGTERM: gone within 2 s, its status offline.
  const int took = gateway_.Stop();
  EXPECT_GE(took, 0);
  EXPECT_LE(took, 2000 + kSlackMs);
  EXPECT_TRUE(sub.WaitFor(
      [](const std::vector<MqttMessage>& messages) {
        return !messages.empty() && messages.back().topic == "tqm26/gateway/e2e/status" &&
               messages.back().payload == "offline";
      },
      kBoundMs));
}

TEST_F(GatewayE2e, AModuleStoppedMidRunTurnsOfflineWhileTheOthersKeepTheirInterval) {
  // Station 2 falls silent for 6 s after a restart (as a real module restarts).
  StartLine(QStringLiteral("hall-a"), 3, {QStringLiteral("--restart-ms"), QStringLiteral("6000")});
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/#")));
  const double interval = 0.5;
  StartGateway(WriteConfig(MqttToml() +
                           LinesToml(QStringLiteral("[\"temperature\", \"module-temperature\"]"),
                                     interval, {}, QStringLiteral("set = [\"restart\"]"))));
  const QString avail2 = QStringLiteral("tqm26/hall-a/2/availability");
  ASSERT_TRUE(sub.WaitFor([&](const auto&) { return !sub.On(avail2).empty(); }, kBoundMs));

  ASSERT_TRUE(Publish(broker_port_, QStringLiteral("tqm26/hall-a/2/restart/set"), QString()));
  const bool offline = sub.WaitFor(
      [&](const auto&) {
        const auto a = sub.On(avail2);
        return a.back().payload == QStringLiteral("offline");
      },
      kBoundMs);
  ASSERT_TRUE(offline);
  const auto result = sub.On(QStringLiteral("tqm26/hall-a/2/restart/set/result"));
  ASSERT_FALSE(result.empty());
  EXPECT_EQ(JsonOf(result.front().payload)[QStringLiteral("status")].toString(),
            QStringLiteral("ok"));
  // And back once the module answers again.
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) { return sub.On(avail2).back().payload == QStringLiteral("online"); },
      kBoundMs));

  // The outage ends with station 2's first answer. Readings reach the broker behind the
  // availability, so the other stations' are awaited up to that moment before they are
  // looked at.
  const qint64 restarted = TimeOf(result.front());
  auto temperature = [](int s) { return QStringLiteral("tqm26/hall-a/%1/temperature").arg(s); };
  qint64 back = 0;
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) {
        for (const MqttMessage& m : sub.On(temperature(2))) {
          if (TimeOf(m) > restarted &&
              JsonOf(m.payload)[QStringLiteral("status")].toString() == QStringLiteral("ok")) {
            back = TimeOf(m);
            return true;
          }
        }
        return false;
      },
      kBoundMs));
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) {
        for (int s : {1, 3}) {
          const auto readings = sub.On(temperature(s));
          if (readings.empty() || TimeOf(readings.back()) < back) return false;
        }
        return true;
      },
      kBoundMs));

  // Stations 1 and 3 went on at their interval the whole outage: no gap between two of their
  // readings beyond the interval and one timeout, from before the restart to after the end.
  const double bound = interval * 1000 + kTimeoutMs + kSlackMs;
  for (int s : {1, 3}) {
    SCOPED_TRACE(s);
    const auto readings = sub.On(temperature(s));
    int during = 0;
    for (std::size_t i = 1; i < readings.size(); ++i) {
      const qint64 at = TimeOf(readings[i]);
      if (at < restarted || TimeOf(readings[i - 1]) > back) continue;
      ++during;
      EXPECT_LE(at - TimeOf(readings[i - 1]), bound)
          << "at " << at - restarted << " ms after the restart";
      EXPECT_EQ(JsonOf(readings[i].payload)[QStringLiteral("status")].toString(),
                QStringLiteral("ok"));
    }
    EXPECT_GE(during, static_cast<int>((back - restarted) / bound));
  }
  // Station 2: two readings without an answer, then nothing until it is back.
  const auto silent = sub.On(temperature(2));
  int no_answer = 0;
  for (const MqttMessage& m : silent) {
    no_answer += JsonOf(m.payload)[QStringLiteral("status")].toString() == "no-answer";
  }
  EXPECT_EQ(no_answer, 2);
}

TEST_F(GatewayE2e, ReadingsTakenWhileTheBrokerIsAwayArriveInOrderWhenItIsBack) {
  StartLine(QStringLiteral("hall-a"), 2);
  StartLine(QStringLiteral("hall-b"), 2);
  // The broker keeps the subscriber's session over its restart, so the test sees what the
  // gateway delivers, not a race between two clients reconnecting.
  StartBroker(/*persistence=*/true);
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/+/+/temperature"),
                        QStringLiteral("e2e-subscriber")));
  // Intervals start to start, so a reading lost leaves a gap of two intervals between its
  // neighbours, and a reading taken late one of less than two; a gap of 1.9 intervals tells
  // the two apart for anything up to 0.9 s late.
  const double interval = 1.0;
  StartGateway(WriteConfig(MqttToml() + LinesToml(QStringLiteral("[\"temperature\"]"), interval)));
  const QString ok_a = QStringLiteral("tqm26_requests_total{line=\"hall-a\",result=\"ok\"}");
  ASSERT_TRUE(sub.WaitFor([](const auto& m) { return m.size() >= 8; }, kBoundMs));

  broker_.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(QStringLiteral("tqm26_mqtt_connected")) == 0; },
                              kBoundMs));
  // Away for 20 readings of each module: two modules read once a second on line hall-a.
  const double before = Metric(ok_a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(ok_a) >= before + 2 * 20; }, 2 * kBoundMs));
  EXPECT_GE(Metric(QStringLiteral("tqm26_mqtt_buffered")), 40);
  ASSERT_TRUE(broker_.Restart()) << broker_.Log().toStdString();

  ASSERT_TRUE(WaitUntilTheBufferIsHandedOver(kBoundMs));
  EXPECT_EQ(Metric(QStringLiteral("tqm26_mqtt_dropped_total")), 0);
  const qint64 back = QDateTime::currentMSecsSinceEpoch();
  // Everything the subscriber gets up to now.
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto& messages) { return !messages.empty() && TimeOf(messages.back()) >= back; },
      kBoundMs));

  for (const Line& line : lines_) {
    for (int s : line.stations) {
      const QString topic = QStringLiteral("tqm26/%1/%2/temperature").arg(line.name).arg(s);
      SCOPED_TRACE(topic.toStdString());
      const auto readings = sub.On(topic);
      ASSERT_GT(readings.size(), 20u);
      int repeats = 0;
      for (std::size_t i = 1; i < readings.size(); ++i) {
        const qint64 gap = TimeOf(readings[i]) - TimeOf(readings[i - 1]);
        if (gap == 0) {
          // A message sent again, as QoS 1 allows, is the same message.
          EXPECT_EQ(readings[i].payload, readings[i - 1].payload);
          ++repeats;
          continue;
        }
        EXPECT_GT(gap, 0) << "out of order at " << i;
        EXPECT_LT(gap, 1.9 * interval * 1000) << "lost before " << i;
      }
      EXPECT_LE(repeats, 20);
    }
  }
}

// More readings than the MQTT client holds at once (its window of 1000) wait in the gateway's
// own queue while the broker is away: when it is back the gateway connects again, hands over
// the whole buffer, and the subscriber gets every message the gateway counted, each topic's
// readings in order.
TEST_F(GatewayE2e, ABufferLargerThanTheClientsWindowIsHandedOverInOrderWhenTheBrokerIsBack) {
  StartLine(QStringLiteral("hall-a"), 2);
  StartLine(QStringLiteral("hall-b"), 2);
  StartBroker(/*persistence=*/true);
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/#"), QStringLiteral("e2e-window")));
  // Every module as often as its line allows.
  StartGateway(WriteConfig(MqttToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.01)));
  ASSERT_TRUE(sub.WaitFor([](const auto& m) { return m.size() >= 20; }, kBoundMs));
  broker_.Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(QStringLiteral("tqm26_mqtt_connected")) == 0; },
                              kBoundMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(QStringLiteral("tqm26_mqtt_buffered")) >= 1500; },
                              4 * kBoundMs));
  ASSERT_TRUE(broker_.Restart()) << broker_.Log().toStdString();
  ASSERT_TRUE(WaitUntilTheBufferIsHandedOver(2 * kBoundMs));
  EXPECT_EQ(Metric(QStringLiteral("tqm26_mqtt_dropped_total")), 0);

  // The gateway stops, handing over the rest; then the subscriber holds all it counted.
  const QByteArray before_stop = Metrics();
  ASSERT_GE(gateway_.Stop(), 0);
  const double published = Sample(before_stop, QStringLiteral("tqm26_mqtt_published_total"));
  ASSERT_TRUE(sub.WaitFor([&](const auto& m) { return static_cast<double>(m.size()) >= published; },
                          kBoundMs))
      << sub.Messages().size() << " received of " << published;
  for (const Line& line : lines_) {
    for (int s : line.stations) {
      const QString topic = QStringLiteral("tqm26/%1/%2/temperature").arg(line.name).arg(s);
      SCOPED_TRACE(topic.toStdString());
      // A message sent again after a broken connection, as QoS 1 allows, is one seen before.
      QSet<QString> seen;
      qint64 last = 0;
      for (const MqttMessage& m : sub.On(topic)) {
        if (seen.contains(m.payload)) continue;
        seen.insert(m.payload);
        ASSERT_GT(TimeOf(m), last) << "out of order: " << m.payload.toStdString();
        last = TimeOf(m);
      }
      EXPECT_GT(seen.size(), 300);
    }
  }
}

TEST_F(GatewayE2e, WhatTheBufferCannotHoldWhileTheBrokerIsAwayIsCountedAndPublished) {
  StartLine(QStringLiteral("hall-a"), 2);
  StartBroker(/*persistence=*/true);
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/#"), QStringLiteral("e2e-drops")));
  StartGateway(WriteConfig(MqttToml(QStringLiteral("buffer = 20")) +
                           LinesToml(QStringLiteral("[\"temperature\"]"), 0.2)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(QStringLiteral("tqm26_mqtt_connected")) == 1; },
                              kBoundMs));
  broker_.Stop();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Metric(QStringLiteral("tqm26_mqtt_dropped_total")) >= 10; }, kBoundMs));
  EXPECT_LE(Metric(QStringLiteral("tqm26_mqtt_buffered")), 20);
  EXPECT_TRUE(gateway_.Log().contains(QStringLiteral("the buffer for the broker is full (20")));
  ASSERT_TRUE(broker_.Restart()) << broker_.Log().toStdString();
  // Once back, the gateway says how many it dropped.
  const QString stats = QStringLiteral("tqm26/gateway/e2e/stats");
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) {
        const auto all = sub.On(stats);
        return !all.empty() && JsonOf(all.back().payload)[QStringLiteral("dropped")].toInt() >= 10;
      },
      kBoundMs));
}

TEST_F(GatewayE2e, ASetIsWrittenReadBackAndAnsweredAndWhatIsNotAllowedIsRefused) {
  Line& line = StartLine(QStringLiteral("hall-a"), 2);
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/hall-a/#")));
  // Station 2 opens one parameter by name; station 1 every one a wildcard opens.
  QString lines = LinesToml(QStringLiteral("[\"temperature\", \"sensor-calibration\"]"), 0.5, {},
                            QStringLiteral("set = [\"sensor-calibration\"]"));
  const QString named = QStringLiteral("set = [\"sensor-calibration\"]");
  lines.replace(lines.indexOf(named), named.size(), QStringLiteral("set = [\"*\"]"));
  StartGateway(WriteConfig(MqttToml() + lines));
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) { return !sub.On(QStringLiteral("tqm26/hall-a/2/temperature")).empty(); },
      kBoundMs));

  const struct {
    int station;
    const char* param;
    QString payload;  // null: a command's empty payload
    const char* status;
    const char* says;
    const char* frame;  // what reaches the station, or must not
  } rows[] = {
      {2, "sensor-calibration", QStringLiteral("1.5"), "ok", "", "rx 02 06 00 04 00 0F"},
      {2, "sensor-calibration", QStringLiteral("13"), "refused", "13.0 is outside -12.8..12.7",
       "rx 02 06 00 04 00 82"},
      {2, "sensor-type", QStringLiteral("k"), "refused", "not open to remote writes",
       "rx 02 06 00 07"},
      {2, "address-baud", QStringLiteral("9,9600"), "refused", "changes the line or the module",
       "rx 02 06 00 03"},
      // A wildcard opens what a technician calibrates, never the line or the module's identity.
      {1, "sensor-calibration", QStringLiteral("-1"), "ok", "", "rx 01 06 00 04 FF F6"},
      {1, "address-baud", QStringLiteral("9,9600"), "refused", "a wildcard does not open it",
       "rx 01 06 00 03"},
      {1, "parity", QStringLiteral("even"), "refused", "a wildcard does not open it",
       "rx 01 06 00 09"},
      {1, "restart", QString(), "refused", "a wildcard does not open it", "rx 01 06 00 25"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(QStringLiteral("station %1 %2 = %3")
                     .arg(row.station)
                     .arg(QLatin1String(row.param), row.payload)
                     .toStdString());
    const QString topic =
        QStringLiteral("tqm26/hall-a/%1/%2/set").arg(row.station).arg(QLatin1String(row.param));
    const QString result_topic = topic + QStringLiteral("/result");
    const std::size_t results = sub.On(result_topic).size();
    ASSERT_TRUE(Publish(broker_port_, topic, row.payload));
    ASSERT_TRUE(
        sub.WaitFor([&](const auto&) { return sub.On(result_topic).size() > results; }, kBoundMs));
    const QJsonObject result = JsonOf(sub.On(result_topic).back().payload);
    EXPECT_EQ(result[QStringLiteral("status")].toString(), QLatin1String(row.status));
    EXPECT_EQ(result[QStringLiteral("request")].toString(), row.payload);
    const bool sent = line.sim->Log().contains(QLatin1String(row.frame));
    if (QLatin1String(row.status) == QLatin1String("ok")) {
      EXPECT_DOUBLE_EQ(result[QStringLiteral("value")].toDouble(), row.payload.toDouble());
      EXPECT_TRUE(sent);
    } else {
      EXPECT_TRUE(result[QStringLiteral("reason")].toString().contains(QLatin1String(row.says)))
          << result[QStringLiteral("reason")].toString().toStdString();
      EXPECT_FALSE(sent) << "a refused set reached the module";
    }
  }
  // The poll reads the new values, and the log names who wrote them.
  for (const auto& [station, value] : {std::pair{2, 1.5}, std::pair{1, -1.0}}) {
    EXPECT_TRUE(sub.WaitFor(
        [&](const auto&) {
          const auto cal =
              sub.On(QStringLiteral("tqm26/hall-a/%1/sensor-calibration").arg(station));
          return !cal.empty() &&
                 JsonOf(cal.back().payload)[QStringLiteral("value")].toDouble() == value;
        },
        kBoundMs))
        << "station " << station;
  }
  EXPECT_TRUE(gateway_.WaitForLog(QStringLiteral("write station 2 sensor-calibration = 1.5 °C "
                                                 "from mqtt tqm26/hall-a/2/sensor-calibration/"
                                                 "set: ok, read back 1.5 °C"),
                                  kBoundMs));
  // Both modules still answer at their own station, and by now every frame the gateway sent
  // before these last polls is in the module's log: still none of the refused ones.
  const QString log = line.sim->Log();
  for (const auto& row : rows) {
    if (QLatin1String(row.status) != QLatin1String("ok")) {
      EXPECT_FALSE(log.contains(QLatin1String(row.frame))) << row.frame;
    }
  }
  EXPECT_EQ(JsonOf(sub.On(QStringLiteral("tqm26/hall-a/1/temperature"))
                       .back()
                       .payload)[QStringLiteral("status")]
                .toString(),
            QStringLiteral("ok"));
}

TEST_F(GatewayE2e, OverMqtt5TheWriteLogNamesWhatTheSenderSaidOfItself) {
  Line& line = StartLine(QStringLiteral("hall-a"), 2);
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/hall-a/#")));
  StartGateway(WriteConfig(MqttToml(QStringLiteral("version = \"5\"")) +
                           LinesToml(QStringLiteral("[\"temperature\"]"), 0.5, {},
                                     QStringLiteral("set = [\"sensor-calibration\"]"))));
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) { return !sub.On(QStringLiteral("tqm26/hall-a/2/temperature")).empty(); },
      kBoundMs));

  const QString topic = QStringLiteral("tqm26/hall-a/2/sensor-calibration/set");
  const QStringList v5{QStringLiteral("-V"),
                       QStringLiteral("mqttv5"),
                       QStringLiteral("-D"),
                       QStringLiteral("publish"),
                       QStringLiteral("user-property"),
                       QStringLiteral("operator"),
                       QStringLiteral("ana"),
                       QStringLiteral("-D"),
                       QStringLiteral("publish"),
                       QStringLiteral("response-topic"),
                       QStringLiteral("scada/replies")};
  ASSERT_TRUE(Publish(broker_port_, topic, QStringLiteral("-0.5"), false, v5));
  EXPECT_TRUE(gateway_.WaitForLog(
      QStringLiteral("write station 2 sensor-calibration = -0.5 °C from mqtt ") + topic +
          QStringLiteral(" (user-property operator=ana, response-topic scada/replies): ok"),
      kBoundMs))
      << gateway_.Log().toStdString();
  EXPECT_TRUE(line.sim->Log().contains(QLatin1String("rx 02 06 00 04 FF FB")));

  // A refused one names its sender too, and a line break in its payload stays in its line.
  const QStringList who{
      QStringLiteral("-V"),      QStringLiteral("mqttv5"),        QStringLiteral("-D"),
      QStringLiteral("publish"), QStringLiteral("user-property"), QStringLiteral("who"),
      QStringLiteral("x")};
  ASSERT_TRUE(Publish(broker_port_, QStringLiteral("tqm26/hall-a/2/sensor-type/set"),
                      QStringLiteral("k\nerror: forged"), false, who));
  EXPECT_TRUE(gateway_.WaitForLog(
      QStringLiteral("(user-property who=x) \"k\\x0Aerror: forged\": sensor-type is not open"),
      kBoundMs))
      << gateway_.Log().toStdString();
  EXPECT_FALSE(gateway_.Log().contains(QStringLiteral("\nerror: forged")));
}

TEST_F(GatewayE2e, TheCommandLineToolReadsThroughTheSharedLineWhilePollingGoesOn) {
  Line& line = StartLine(QStringLiteral("hall-a"), 3);
  const QStringList read{QStringLiteral("read"),        QStringLiteral("temperature"),
                         QStringLiteral("sensor-type"), QStringLiteral("--station"),
                         QStringLiteral("3"),           QStringLiteral("--port")};
  const CliRun direct = Cli(read + QStringList{line.link});
  ASSERT_EQ(direct.code, 0) << direct.err.toStdString();
  const uint16_t share = FreeLoopbackPort();
  StartGateway(WriteConfig(
      MetricsToml() +
      LinesToml(
          QStringLiteral("[\"temperature\"]"), 0.2,
          QStringLiteral("share = \"%1\"\nshare_clients = 2\nshare_idle_ms = 1500").arg(share))));
  const QString ok = QStringLiteral("tqm26_requests_total{line=\"hall-a\",result=\"ok\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(ok) >= 3; }, kBoundMs));

  // The doors listen on loopback alone, as the kernel's own tables say.
  EXPECT_EQ(ListeningAddresses(share), QStringList{QStringLiteral("127.0.0.1")});
  EXPECT_EQ(ListeningAddresses(metrics_port_), QStringList{QStringLiteral("127.0.0.1")});

  const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(share);
  const double polls_before = Metric(ok);
  for (int i = 0; i < 5; ++i) {
    const CliRun r = Cli(read + QStringList{address});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, direct.out);
  }
  // Polling went on meanwhile (the cli's ten reads count among the line's requests too).
  EXPECT_GE(Metric(ok), polls_before + 10 + 3);
  // A write through it reaches the module and is logged with the client's address.
  const CliRun set =
      Cli({QStringLiteral("set"), QStringLiteral("sensor-calibration=-0.5"),
           QStringLiteral("--port"), address, QStringLiteral("--station"), QStringLiteral("3")});
  EXPECT_EQ(set.code, 0) << set.err.toStdString();
  EXPECT_TRUE(gateway_.WaitForLog(QStringLiteral("write from the shared line's client 127.0.0.1:"),
                                  kBoundMs));

  // At most two clients: a third is turned away; a client that sends nothing is dropped.
  QTcpSocket first, second, third;
  for (QTcpSocket* s : {&first, &second}) {
    s->connectToHost(QStringLiteral("127.0.0.1"), share);
    ASSERT_TRUE(s->waitForConnected(5000));
  }
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("(2 of 2)"), kBoundMs));
  third.connectToHost(QStringLiteral("127.0.0.1"), share);
  ASSERT_TRUE(third.waitForConnected(5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        third.waitForReadyRead(10);
        return third.state() == QAbstractSocket::UnconnectedState;
      },
      kBoundMs));
  EXPECT_TRUE(gateway_.WaitForLog(QStringLiteral("shared line refused 127.0.0.1:"), kBoundMs));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        first.waitForReadyRead(10);
        return first.state() == QAbstractSocket::UnconnectedState;
      },
      kBoundMs));
  EXPECT_TRUE(
      gateway_.WaitForLog(QStringLiteral("dropped: no complete request for 1500 ms"), kBoundMs));
}

TEST_F(GatewayE2e, ALineWhoseDeviceReturnsIsPolledAgainWithinFiveSeconds) {
  Line& line = StartLine(QStringLiteral("hall-a"), 1);
  StartGateway(WriteConfig(MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.2)));
  const QString up = QStringLiteral("tqm26_module_up{line=\"hall-a\",station=\"1\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(up) == 1; }, kBoundMs));
  line.sim->Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(up) == 0; }, kBoundMs));
  EXPECT_EQ(Metric(QStringLiteral("tqm26_line_up{line=\"hall-a\"}")), 0);
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("cannot open"), kBoundMs));
  line.sim = std::make_unique<SimProcess>();
  ASSERT_TRUE(line.sim->Start({QStringLiteral("--steady")}, line.link));
  QElapsedTimer back;
  back.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(up) == 1; }, kBoundMs));
  EXPECT_LE(back.elapsed(), 5000 + kTimeoutMs + 1000);
}

TEST_F(GatewayE2e, CheckNamesABadKeyWithItsLineAndAReloadKeepsTheRunningFile) {
  StartLine(QStringLiteral("hall-a"), 2);
  const QString good = MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5);
  QString bad = good;
  bad.replace(QStringLiteral("interval = 0.5\n\n[[line.module]]"),
              QStringLiteral("interval = 0.5\nintervall = 2\n[[line.module]]"));
  // And a read entry of the second module with a key no entry has.
  bad.replace(QStringLiteral("read = [\"temperature\"]\ninterval = 0.5\n\n"),
              QStringLiteral("read = [\"temperature\",\n  { name = \"sensor-type\", every = 60 }]\n"
                             "interval = 0.5\n\n"));
  const QString bad_path = WriteConfig(bad, QStringLiteral("bad.toml"));
  QProcess check;
  check.start(QStringLiteral(TQM_GATEWAY_EXE), {QStringLiteral("--check"), bad_path});
  ASSERT_TRUE(check.waitForFinished(kBoundMs));
  EXPECT_EQ(check.exitCode(), 1);
  const int line = bad.left(bad.indexOf(QStringLiteral("intervall"))).count(QLatin1Char('\n')) + 1;
  const QString errors = QString::fromUtf8(check.readAllStandardError());
  EXPECT_TRUE(errors.contains(
      QStringLiteral("bad.toml:%1: unknown key \"intervall\" in [[line.module]]").arg(line)))
      << errors.toStdString();
  const int entry =
      bad.left(bad.indexOf(QStringLiteral("every = 60"))).count(QLatin1Char('\n')) + 1;
  EXPECT_TRUE(errors.contains(
      QStringLiteral("bad.toml:%1: unknown key \"every\" in a read entry").arg(entry)))
      << errors.toStdString();

  const QString path = WriteConfig(good);
  StartGateway(path);
  const QString up2 = QStringLiteral("tqm26_module_up{line=\"hall-a\",station=\"2\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(up2) == 1; }, kBoundMs));
  WriteConfig(bad);
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("reload refused"), kBoundMs));
  EXPECT_TRUE(gateway_.Log().contains(QStringLiteral("unknown key \"intervall\"")));
  const QString ok = QStringLiteral("tqm26_requests_total{line=\"hall-a\",result=\"ok\"}");
  const double polled = Metric(ok);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Metric(ok) > polled + 4; }, kBoundMs));
  // A good file replaces it: the second module goes.
  WriteConfig(MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5)
                                  .section(QStringLiteral("[[line.module]]\nstation = 2"), 0, 0));
  gateway_.Signal(SIGHUP);
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("reloaded"), kBoundMs));
  EXPECT_TRUE(std::isnan(Metric(up2)));
}

TEST_F(GatewayE2e, PrometheusFindsAModulesTemperature) {
  if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty()) {
    GTEST_SKIP() << "prometheus is not installed";
  }
  Line& line = StartLine(QStringLiteral("hall-a"), 2);
  const double expected = Read(line, 2, QStringLiteral("temperature"));
  StartGateway(WriteConfig(MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5)));

  PrometheusProcess prometheus;
  ASSERT_TRUE(prometheus.Start(dir_.path(), FreeLoopbackPort(), metrics_port_));
  const QString query =
      QStringLiteral("tqm26_reading{line=\"hall-a\",station=\"2\",parameter=\"temperature\"}");
  double found = NAN;
  const bool answered = QTest::qWaitFor(
      [&] {
        const QJsonArray result = prometheus.Query(query);
        if (result.isEmpty()) return false;
        found = result[0].toObject()[QStringLiteral("value")].toArray()[1].toString().toDouble();
        return true;
      },
      60000);
  ASSERT_TRUE(answered) << prometheus.Log().toStdString();
  EXPECT_DOUBLE_EQ(found, expected);
}

}  // namespace
}  // namespace tqm::e2e
