// Per-parameter intervals and reads on demand as a plant sees them: a simulated bus, a real
// Mosquitto and the gateway as a program. The plan's exact timing is the virtual-time tests'
// (line_poller_test, poll_plan_test); here, what only a real run shows: the rates hold over
// the wire and the broker, a get reaches the module once and comes back with its reading,
// and a refused one sends nothing.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "gateway_e2e_fixture.h"
#include "plant_processes.h"
#include "protocol/codec.h"
#include "protocol/frames.h"
#include "protocol/parameters.h"

namespace tqm::e2e {
namespace {

// The request frame for `param` of `station`, as the simulator logs what it hears.
QString ReadHeard(int station, std::string_view param) {
  const ByteArray frame = ReadRequest(static_cast<uint8_t>(station), RegisterOf(param));
  return QStringLiteral("rx ") + QString::fromStdString(GetHEXString(frame));
}

QString StatusOf(const MqttMessage& m) {
  return JsonOf(m.payload)[QStringLiteral("status")].toString();
}

TEST_F(GatewayE2e, TemperatureEverySecondAndTheSensorTypeEveryHourOnOneModule) {
  StartLine(QStringLiteral("hall-a"), 2);
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/hall-a/#")));
  StartGateway(WriteConfig(
      MqttToml() +
      LinesToml(QStringLiteral("[\"temperature\", { name = \"sensor-type\", interval = 3600 }]"),
                1.0)));
  auto topic = [](int s, const char* param) {
    return QStringLiteral("tqm26/hall-a/%1/%2").arg(s).arg(QLatin1String(param));
  };
  ASSERT_TRUE(sub.WaitFor([&](const auto&) { return sub.On(topic(2, "temperature")).size() >= 6; },
                          kBoundMs));
  for (int s : {1, 2}) {
    SCOPED_TRACE(s);
    const auto temperatures = sub.On(topic(s, "temperature"));
    for (std::size_t i = 1; i < temperatures.size(); ++i) {
      const qint64 gap = TimeOf(temperatures[i]) - TimeOf(temperatures[i - 1]);
      EXPECT_GT(gap, 0) << "out of order at " << i;
      EXPECT_LE(gap, 1000 + kTimeoutMs + kSlackMs) << "late at " << i;
      EXPECT_EQ(StatusOf(temperatures[i]), QStringLiteral("ok"));
    }
    // Read once at the start, and not again within the hour.
    const auto types = sub.On(topic(s, "sensor-type"));
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(StatusOf(types[0]), QStringLiteral("ok"));
    EXPECT_LE(TimeOf(types[0]), TimeOf(temperatures.front()) + 1000);
  }
}

TEST_F(GatewayE2e, AGetIsAnsweredWithItsReadingAndARefusedOneSendsNothing) {
  Line& line = StartLine(QStringLiteral("hall-a"), 2);
  StartBroker();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/hall-a/#")));
  StartGateway(WriteConfig(MqttToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5)));
  ASSERT_TRUE(sub.WaitFor(
      [&](const auto&) { return !sub.On(QStringLiteral("tqm26/hall-a/2/temperature")).empty(); },
      kBoundMs));

  // A parameter the file does not poll: read once, published where its readings go, and
  // the answer says what it read.
  const QString reading_topic = QStringLiteral("tqm26/hall-a/2/module-temperature");
  const QString result_topic = reading_topic + QStringLiteral("/get/result");
  ASSERT_TRUE(Publish(broker_port_, reading_topic + QStringLiteral("/get"), QStringLiteral("now")));
  ASSERT_TRUE(sub.WaitFor([&](const auto&) { return !sub.On(result_topic).empty(); }, kBoundMs));
  const QJsonObject result = JsonOf(sub.On(result_topic)[0].payload);
  EXPECT_EQ(result[QStringLiteral("status")].toString(), QStringLiteral("ok"));
  EXPECT_EQ(result[QStringLiteral("unit")].toString(), QStringLiteral("°C"));
  const auto readings = sub.On(reading_topic);
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(JsonOf(readings[0].payload)[QStringLiteral("value")].toDouble(),
            result[QStringLiteral("value")].toDouble());
  EXPECT_EQ(JsonOf(readings[0].payload)[QStringLiteral("time")].toString(),
            result[QStringLiteral("time")].toString());
  EXPECT_EQ(line.sim->Log().count(ReadHeard(2, "module-temperature")), 1);

  // Twenty gets at once on one connection: every one is answered, by no more reads.
  const QString burst = QStringLiteral("tqm26/hall-a/1/sensor-type/get");
  QProcess pub;
  pub.start(QStringLiteral("mosquitto_pub"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
             QString::number(broker_port_), QStringLiteral("-q"), QStringLiteral("1"),
             QStringLiteral("-t"), burst, QStringLiteral("-l")});
  ASSERT_TRUE(pub.waitForStarted(kBoundMs));
  pub.write(QByteArray("get\n").repeated(20));
  pub.closeWriteChannel();
  ASSERT_TRUE(pub.waitForFinished(kBoundMs));
  const QString burst_result = burst + QStringLiteral("/result");
  ASSERT_TRUE(
      sub.WaitFor([&](const auto&) { return sub.On(burst_result).size() >= 20; }, kBoundMs));
  for (const MqttMessage& m : sub.On(burst_result)) EXPECT_EQ(StatusOf(m), QStringLiteral("ok"));
  const int reads = static_cast<int>(line.sim->Log().count(ReadHeard(1, "sensor-type")));
  EXPECT_GE(reads, 1);
  EXPECT_LE(reads, 20);

  // Refused with the reason, and nothing goes out.
  const struct {
    const char* topic;
    const char* says;
  } rows[] = {
      {"tqm26/hall-a/9/temperature/get", "no module at station \"9\""},
      {"tqm26/hall-a/2/colour/get", "unknown parameter \"colour\""},
      {"tqm26/hall-a/2/restart/get", "restart is a command"},
      {"tqm26/hall-b/2/temperature/get", "no line \"hall-b\""},
  };
  SubscriberProcess other_line;  // hall-b's result is outside the first subscription
  ASSERT_TRUE(other_line.Start(broker_port_, QStringLiteral("tqm26/hall-b/#")));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.topic);
    const QString topic = QString::fromLatin1(row.topic);
    SubscriberProcess& on = topic.startsWith(QStringLiteral("tqm26/hall-b")) ? other_line : sub;
    const QString answer = topic + QStringLiteral("/result");
    ASSERT_TRUE(Publish(broker_port_, topic, QString()));
    ASSERT_TRUE(on.WaitFor([&](const auto&) { return !on.On(answer).empty(); }, kBoundMs));
    const QJsonObject refused = JsonOf(on.On(answer)[0].payload);
    EXPECT_EQ(refused[QStringLiteral("status")].toString(), QStringLiteral("refused"));
    EXPECT_TRUE(refused[QStringLiteral("reason")].toString().contains(QLatin1String(row.says)))
        << refused[QStringLiteral("reason")].toString().toStdString();
  }
  // The polls that came after every refusal are in the module's log; nothing else is.
  const QString temperature = QStringLiteral("tqm26/hall-a/2/temperature");
  const std::size_t polled = sub.On(temperature).size();
  ASSERT_TRUE(
      sub.WaitFor([&](const auto&) { return sub.On(temperature).size() > polled + 1; }, kBoundMs));
  const QString log = line.sim->Log();
  EXPECT_FALSE(log.contains(QStringLiteral("rx 09 "))) << "a refused get reached the bus";
  EXPECT_FALSE(log.contains(QStringLiteral("rx 02 06"))) << "a refused get wrote";
  EXPECT_EQ(log.count(ReadHeard(2, "module-temperature")), 1);
}

}  // namespace
}  // namespace tqm::e2e
