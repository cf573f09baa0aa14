// tqm26-cli as a user runs it, against tqm26-sim on pseudo-terminals: every command, every
// exit code, and an independent Modbus master (mbpoll) reading the same registers.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cli_run.h"
#include "fakes/test_time.h"
#include "protocol/parameters.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace tqm::e2e {
namespace {

// A bound, not a wait, for the independent master beside the tool.
const int kRunBoundMs = test::ScaledMs(30000);

class CliE2e : public ::testing::Test {
 protected:
  // A simulated module (steady temperature 23.5 °C) on its own pseudo-terminal.
  QString StartSim(QStringList args = {}, const QString& name = QStringLiteral("module")) {
    sims_.push_back(std::make_unique<SimProcess>());
    args << QStringLiteral("--steady") << QStringLiteral("-v");
    const QString link = dir_.filePath(name);
    EXPECT_TRUE(sims_.back()->Start(args, link)) << sims_.back()->Error().toStdString();
    return link;
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  std::vector<std::unique_ptr<SimProcess>> sims_;
};

TEST_F(CliE2e, ReadsValuesWithUnitsAndAsOneJsonObject) {
  const QString port = StartSim({QStringLiteral("--temp"), QStringLiteral("-55")});
  const CliRun text = Cli({"read", "temperature", "sensor-type", "address-baud", "--port", port});
  ASSERT_EQ(text.code, 0) << Show(text);
  EXPECT_EQ(text.out,
            QStringLiteral("temperature: -5.5 °C\nsensor-type: pt100\naddress-baud: 1,9600\n"));

  const CliRun json = Cli({"read", "temperature", "id", "--port", port, "--json"});
  ASSERT_EQ(json.code, 0) << Show(json);
  const QJsonObject params = Json(json)["parameters"].toObject();
  EXPECT_EQ(params["temperature"].toObject()["value"].toDouble(), -5.5);
  EXPECT_EQ(params["temperature"].toObject()["unit"].toString(), QStringLiteral("°C"));
  EXPECT_EQ(params["id"].toObject()["value"].toInt(), 0x3A7C);
  EXPECT_EQ(Json(json)["station"].toInt(), 1);
}

TEST_F(CliE2e, StationZeroIsAnsweredUnderTheModulesOwnAddress) {
  const QString port = StartSim({QStringLiteral("--address"), QStringLiteral("42")});
  const CliRun r = Cli({"read", "address-baud", "--port", port, "--station", "0", "--json"});
  ASSERT_EQ(r.code, 0) << Show(r);
  EXPECT_EQ(Json(r)["parameters"].toObject()["address-baud"].toObject()["value"].toString(),
            QStringLiteral("42,9600"));
}

TEST_F(CliE2e, SetWritesAndReadsBack) {
  const QString port = StartSim();
  const CliRun set = Cli({"set", "sensor-calibration=-1.5", "sensor-type=k", "--port", port});
  ASSERT_EQ(set.code, 0) << Show(set);
  EXPECT_TRUE(set.out.contains(QStringLiteral("sensor-calibration: -1.5 °C (read back)")))
      << Show(set);
  const CliRun read = Cli({"read", "sensor-calibration", "sensor-type", "--port", port});
  EXPECT_EQ(read.out, QStringLiteral("sensor-calibration: -1.5 °C\nsensor-type: k\n"));
}

TEST_F(CliE2e, AddressAndBaudChangeIsReadBackAtTheNewStationAndRate) {
  const QString port = StartSim();
  const CliRun set = Cli({"set", "address-baud=9,19200", "--port", port, "-v"});
  ASSERT_EQ(set.code, 0) << Show(set);
  // The read-back went out to station 9 (09 03 00 03 ...) after the echo at station 1.
  EXPECT_TRUE(set.err.contains(QStringLiteral("-> 09 03 00 03 00 01"))) << Show(set);
  const CliRun there =
      Cli({"read", "address-baud", "--port", port, "--baud", "19200", "--station", "9"});
  EXPECT_EQ(there.code, 0) << Show(there);
  const CliRun old = Cli({"read", "address-baud", "--port", port, "--retries", "0"});
  EXPECT_EQ(old.code, 2) << Show(old);
}

TEST_F(CliE2e, ScanFindsTheModulesPortAndRateAmongAbsentAndSilentPorts) {
  const QString module = StartSim({QStringLiteral("--baud"), QStringLiteral("4800"),
                                   QStringLiteral("--address"), QStringLiteral("7")});
  const QString silent = StartSim({QStringLiteral("--no-answer")}, QStringLiteral("silent"));
  const QString map = QStringLiteral("2=%1,3=%2,4=%3").arg(silent, module, Path("absent"));
  const CliRun r = Cli({"scan", "--port", "2", "--port", "3", "--port", "4", "--json"}, map);
  ASSERT_EQ(r.code, 0) << Show(r);
  const QJsonArray modules = Json(r)["modules"].toArray();
  ASSERT_EQ(modules.size(), 1) << Show(r);
  EXPECT_TRUE(modules[0].toObject()["port"].toString().startsWith(QStringLiteral("COM3")));
  EXPECT_EQ(modules[0].toObject()["baud"].toInt(), 4800);
  EXPECT_EQ(modules[0].toObject()["station"].toInt(), 7);
  EXPECT_TRUE(Json(r)["unavailable"].toObject().contains(QStringLiteral("4"))) << Show(r);
}

// The turnaround allowed is given, well beyond the simulator's 3 ms, so that a loaded machine
// holding the simulator back cannot make the module late (listed with a note).
TEST_F(CliE2e, ScanOfStationsFindsTheModulesAddressWithItsSensorAndTemperature) {
  const QString port = StartSim({QStringLiteral("--address"), QStringLiteral("5")});
  const CliRun r = Cli({"scan", "--port", port, "--stations", "3-6", "--turnaround", "50"});
  ASSERT_EQ(r.code, 0) << Show(r);
  EXPECT_EQ(r.out, port + QStringLiteral("  9600 8N1  station 5  id 14972  sensor-type pt100  "
                                         "temperature 23.5 °C\n"));
}

TEST_F(CliE2e, WatchWritesTimestampedRowsAndCsv) {
  const QString port = StartSim();
  const QString csv = Path("watch.csv");
  const CliRun r = Cli({"watch", "temperature", "sensor-type", "--interval", "0.05", "--count", "3",
                        "--csv", csv, "--port", port});
  ASSERT_EQ(r.code, 0) << Show(r);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 4) << rows.join('\n').toStdString();
  EXPECT_EQ(rows[0], QStringLiteral("time,temperature (°C),sensor-type,error"));
  const QRegularExpression row(
      QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,23\.5,pt100,$)"));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(row.match(rows[i]).hasMatch()) << rows[i].toStdString();
}

TEST_F(CliE2e, WatchKeepsGoingWithARowPerFailedRead) {
  const QString port = StartSim({QStringLiteral("--no-answer")});
  const QString csv = Path("watch.csv");
  const CliRun r = Cli({"watch", "temperature", "--interval", "0.05", "--count", "2", "--retries",
                        "0", "--timeout", "30", "--csv", csv, "--port", port});
  EXPECT_EQ(r.code, 2) << Show(r);
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[2].contains(QStringLiteral(",,\"temperature: no answer within 30 ms")))
      << rows[2].toStdString();
}

TEST_F(CliE2e, DumpThenApplyToASecondModuleReportsWhatChanged) {
  const QString first = StartSim({}, QStringLiteral("first"));
  const QString second = StartSim({}, QStringLiteral("second"));
  const QString third = StartSim({}, QStringLiteral("third"));
  ASSERT_EQ(Cli({"set", "sensor-type=j", "de-lead=20", "pwm-upper=150.5", "--port", first}).code,
            0);
  const CliRun dump = Cli({"dump", "--port", first});
  ASSERT_EQ(dump.code, 0) << Show(dump);
  const QString profile = Path("profile.json");
  QFile file(profile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(dump.out.toUtf8());
  file.close();

  const CliRun apply = Cli({"apply", profile, "--port", second, "--port", third, "--json"});
  ASSERT_EQ(apply.code, 0) << Show(apply);
  for (const QString& port : {second, third}) {
    const QJsonObject report = Json(apply)["ports"].toObject()[port].toObject();
    EXPECT_EQ(report["sensor-type"].toObject()["status"].toString(), QStringLiteral("changed"));
    EXPECT_EQ(report["sensor-type"].toObject()["from"].toString(), QStringLiteral("pt100"));
    EXPECT_EQ(report["de-lead"].toObject()["to"].toInt(), 20);
    EXPECT_EQ(report["parity"].toObject()["status"].toString(), QStringLiteral("unchanged"));
  }
  // The second module now dumps the same settings as the first.
  QJsonObject a = Json(dump)["parameters"].toObject();
  QJsonObject b = Json(Cli({"dump", "--port", second}))["parameters"].toObject();
  for (const Parameter& p : Parameters()) {
    if (!p.writable) {
      a.remove(QString::fromUtf8(p.id.data(), static_cast<int>(p.id.size())));
      b.remove(QString::fromUtf8(p.id.data(), static_cast<int>(p.id.size())));
    }
  }
  EXPECT_EQ(a, b);
}

// One row per exit code: what the module does, what the user asks, what comes back.
TEST_F(CliE2e, EachExitCode) {
  struct Row {
    const char* name;
    QStringList sim;
    QStringList cli;  // the port is appended
    int code;
    const char* says;
  };
  const Row rows[] = {
      {"done", {}, {"read", "temperature"}, 0, ""},
      {"usage: unknown parameter",
       {},
       {"read", "temprature"},
       1,
       "unknown parameter \"temprature\""},
      {"usage: out of range", {}, {"set", "sensor-calibration=13"}, 1, "is outside -12.8..12.7"},
      {"usage: not a number", {}, {"set", "de-lead=ten"}, 1, "\"ten\" is not a number"},
      {"no answer", {"--no-answer"}, {"read", "temperature", "--retries", "1"}, 2, "no answer"},
      {"sensor fault", {"--error-temp"}, {"read", "temperature"}, 3, "sensor fault"},
      {"corrupt", {"--bad-crc"}, {"read", "temperature"}, 4, "bad CRC"},
      {"read-back differs",
       {"--ignore-writes"},
       {"set", "de-lag=33"},
       6,
       "wrote 33 µs, reads back 10 µs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(QStringList(row.sim) << "--steady"
                                               << "-v",
                          Path("row")))
        << sim.Error().toStdString();
    const CliRun r = Cli(QStringList(row.cli) << "--port" << sim.Device());
    EXPECT_EQ(r.code, row.code) << Show(r);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(row.says))) << Show(r);
    // Bad input sends nothing.
    if (row.code == 1) {
      EXPECT_FALSE(sim.Log().contains(QStringLiteral("rx "))) << sim.Log().toStdString();
    }
  }
  const CliRun missing = Cli({"read", "temperature", "--port", Path("nothing-here"), "--json"});
  EXPECT_EQ(missing.code, 5) << Show(missing);
  EXPECT_EQ(Json(missing)["exit_code"].toInt(), 5) << Show(missing);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("no such device"))) << Show(missing);
  const CliRun unmapped = Cli({"read", "temperature", "--port", "COM40"});
  EXPECT_EQ(unmapped.code, 5) << Show(unmapped);
}

// The module refuses a reset of its line settings later than 2 s after power-up with an
// exception; before that the reset succeeds (and changes nothing on a module at defaults).
TEST_F(CliE2e, ExceptionReplyGivesItsCodeAndMeaning) {
  const QString port = StartSim();
  const QDeadlineTimer bound(20000);
  CliRun r;
  do {
    r = Cli({"set", "reset-comm=", "--port", port});
  } while (r.code == 0 && !bound.hasExpired());
  EXPECT_EQ(r.code, 3) << Show(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("exception 04 (server device failure)"))) << Show(r);
}

TEST_F(CliE2e, MalformedProfileIsRefusedBeforeAnythingIsSent) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--steady", "-v"}, Path("m"))) << sim.Error().toStdString();
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"{not json", "not JSON"},
      {R"({"parameters": {"sensor-type": "q"}})", "\"q\" is not one of"},
      {R"({"parameters": {"no-such": 1}})", "unknown parameter \"no-such\""},
      {R"({"parameters": {"de-lead": [1]}})", "neither a number nor a text"},
      {R"({"tqm26-profile": 1})", "no \"parameters\" object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QFile file(Path("bad.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.text);
    file.close();
    const CliRun r = Cli({"apply", Path("bad.json"), "--port", sim.Device()});
    EXPECT_EQ(r.code, 1) << Show(r);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << Show(r);
  }
  EXPECT_FALSE(sim.Log().contains(QStringLiteral("rx "))) << sim.Log().toStdString();
}

TEST_F(CliE2e, PortsListsMappedDevicesWithTheirAccess) {
  const QString port = StartSim();
  const CliRun r = Cli({"ports", "--json"}, QStringLiteral("12=%1,13=%2").arg(port, Path("gone")));
  ASSERT_EQ(r.code, 0) << Show(r);
  bool saw_module = false, saw_gone = false;
  for (const auto& v : Json(r)["ports"].toArray()) {
    const QJsonObject row = v.toObject();
    if (row["port"].toString() == QStringLiteral("COM12")) {
      saw_module = true;
      EXPECT_TRUE(row["access"].toBool());
    }
    if (row["port"].toString() == QStringLiteral("COM13")) {
      saw_gone = true;
      EXPECT_FALSE(row["access"].toBool());
      EXPECT_EQ(row["reason"].toString(), QStringLiteral("no such device"));
    }
  }
  EXPECT_TRUE(saw_module && saw_gone) << Show(r);
  // The COM number reaches the module.
  EXPECT_EQ(Cli({"read", "temperature", "--port", "COM12"}, QStringLiteral("12=%1").arg(port)).code,
            0);
}

// A COM number means what it means in the window: its setting "Ports/Map" counts, and the
// environment wins over it.
TEST_F(CliE2e, ComNumbersFollowTheWindowsPortMapSetting) {
  const QString port = StartSim();
  ASSERT_TRUE(QDir().mkpath(Path("config/tqm26-tool")));
  QFile conf(Path("config/tqm26-tool/tqm26-tool.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write(QStringLiteral("[Ports]\nMap=\"14=%1, 15=%2\"\n").arg(port, Path("gone")).toUtf8());
  conf.close();
  const CliRun r = Cli({"read", "temperature", "--port", "COM14"}, {}, Path("config"));
  EXPECT_EQ(r.code, 0) << Show(r);
  const CliRun overridden = Cli({"read", "temperature", "--port", "COM14"},
                                QStringLiteral("14=%1").arg(Path("gone")), Path("config"));
  EXPECT_EQ(overridden.code, 5) << Show(overridden);
}

TEST_F(CliE2e, ReadsThroughADeviceServer) {
  if (QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty()) {
    GTEST_SKIP() << "ser2net is not installed (scripts/deps.sh installs it)";
  }
  const QString port = StartSim({QStringLiteral("--baud"), QStringLiteral("19200")});
  Ser2netProcess server;
  ASSERT_TRUE(server.Start(QFileInfo(port).symLinkTarget(), QStringLiteral("9600n81"), dir_.path()))
      << server.Error().toStdString();
  // RFC 2217 sets the server's line to the rate asked for.
  const CliRun r =
      Cli({"read", "temperature", "--port", server.Rfc2217Address(), "--baud", "19200"});
  EXPECT_EQ(r.code, 0) << Show(r) << server.Log().toStdString();
  EXPECT_EQ(r.out, QStringLiteral("temperature: 23.5 °C\n"));
  // Raw TCP carries the bytes at the server's own 9600: the module at 19200 hears nothing.
  // The server lets the device go a moment after the last connection ended; until then it
  // closes a new one at once.
  const QDeadlineTimer bound(10000);
  CliRun raw;
  do {
    raw = Cli({"read", "temperature", "--port", server.TcpAddress(), "--baud", "19200", "--retries",
               "0"});
  } while (raw.code == 5 && !bound.hasExpired());
  EXPECT_EQ(raw.code, 2) << Show(raw);
  const CliRun refused = Cli({"read", "temperature", "--port",
                              QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort())});
  EXPECT_EQ(refused.code, 5) << Show(refused);
  EXPECT_TRUE(refused.err.contains(QStringLiteral("connection refused"))) << Show(refused);
}

// An independent master on the same registers: mbpoll's raw words, decoded by the parameter
// table, give what tqm26-cli prints.
//
// mbpoll takes the first reply of the right station and function as its own, and does not
// clear the line when it opens it. A reply that a timed-out attempt of the tool before it
// left behind (a module answering late on a busy machine, after the tool had asked again
// and taken the second reply) would be read as mbpoll's, and every later mbpoll run's reply
// as its successor's. So the tool is given a timeout no busy machine reaches: it never asks
// twice.
TEST_F(CliE2e, MbpollAgreesOnEveryReadableParameter) {
  if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty()) {
    GTEST_SKIP() << "mbpoll is not installed (scripts/deps.sh installs it)";
  }
  const QString port = StartSim();
  const QString timeout = QString::number(test::ScaledMs(5000));
  ASSERT_EQ(Cli({"set", "sensor-calibration=-2.5", "sensor-type=res", "pwm-value=54321", "--port",
                 port, "--timeout", timeout, "--retries", "0"})
                .code,
            0);
  QStringList names;
  for (const Parameter& p : Parameters()) {
    if (p.readable) names << QString::fromUtf8(p.id.data(), static_cast<int>(p.id.size()));
  }
  const CliRun cli =
      Cli(QStringList{"read"} + names +
          QStringList{"--port", port, "--json", "--timeout", timeout, "--retries", "0"});
  ASSERT_EQ(cli.code, 0) << Show(cli);
  const QJsonObject values = Json(cli)["parameters"].toObject();
  for (const Parameter& p : Parameters()) {
    if (!p.readable) continue;
    const QString id = QString::fromUtf8(p.id.data(), static_cast<int>(p.id.size()));
    SCOPED_TRACE(id.toStdString());
    QProcess mbpoll;
    mbpoll.start(QStringLiteral("mbpoll"),
                 {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-0", "-1", "-c", "1", "-t",
                  "4:hex", "-o", "10", "-r", QString::number(p.reg), port});
    ASSERT_TRUE(mbpoll.waitForFinished(kRunBoundMs));
    const QString out = QString::fromUtf8(mbpoll.readAllStandardOutput());
    const QRegularExpression word(QStringLiteral(R"(\[\d+\]:\s*0x([0-9A-Fa-f]{4}))"));
    const auto match = word.match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const uint16_t raw = static_cast<uint16_t>(match.captured(1).toUInt(nullptr, 16));
    const uint8_t reply[] = {1, 3, 2, static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
    const DecodeResult decoded = Decode(p, reply);
    ASSERT_TRUE(std::holds_alternative<Value>(decoded));
    EXPECT_EQ(values[id].toObject()["text"].toString().toStdString(),
              FormatValue(p, std::get<Value>(decoded)));
  }
}

}  // namespace
}  // namespace tqm::e2e
