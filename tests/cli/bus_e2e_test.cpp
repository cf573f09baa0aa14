// tqm26-cli on a simulated bus of several modules with real hardware's habits (tqm26-sim on a
// pseudo-terminal): a scan of every station address that names a doubled one, reads and
// writes through a USB adapter's latency, stray bytes and slow writes at every rate, a change
// of station and rate through a module's restart, and the kernel's RS-485 mode refused.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include "cli_run.h"
#include "fakes/test_time.h"
#include "sim_process.h"

namespace tqm::e2e {
namespace {

class BusE2e : public ::testing::Test {
 protected:
  // A bus on its own pseudo-terminal, every module steady; the simulator logs frames.
  QString StartSim(QStringList args, const QString& name = QStringLiteral("bus")) {
    sims_.push_back(std::make_unique<SimProcess>());
    args << QStringLiteral("--steady") << QStringLiteral("-v");
    const QString link = dir_.filePath(name);
    EXPECT_TRUE(sims_.back()->Start(args, link)) << sims_.back()->Error().toStdString();
    return link;
  }
  SimProcess& Sim() { return *sims_.back(); }

  QTemporaryDir dir_;
  std::vector<std::unique_ptr<SimProcess>> sims_;
};

// Every address 1-247 at 9600: exactly the stations served, each with its sensor type and
// temperature, and the address two modules share named as such. The timeout is given, a
// little longer than a scan's own, so that a loaded machine (a sanitizer build beside other
// builds) cannot make a module miss it; the scan's speed is the benchmark's to measure.
TEST_F(BusE2e, ScanOfEveryStationFindsTheModulesAndNamesTheDoubledAddress) {
  const QString port = StartSim({QStringLiteral("--stations"), QStringLiteral("3,7,12,20,20")});
  const QString timeout = QString::number(test::ScaledMs(80));
  const CliRun r =
      Cli({"scan", "--port", port, "--stations", "1-247", "--timeout", timeout, "--json"});
  ASSERT_EQ(r.code, 0) << Show(r);
  const QJsonArray modules = Json(r)["modules"].toArray();
  QList<int> stations;
  QSet<int> ids;
  for (const auto& m : modules) {
    const QJsonObject module = m.toObject();
    stations << module["station"].toInt();
    ids << module["id"].toInt();
    EXPECT_FALSE(module["sensor-type"].toString().isEmpty()) << Show(r);
    EXPECT_TRUE(module["temperature"].isDouble()) << Show(r);
    EXPECT_EQ(module["line"].toString(), QStringLiteral("9600 8N1"));
  }
  EXPECT_EQ(stations, (QList<int>{3, 7, 12})) << Show(r);
  EXPECT_EQ(ids.size(), 3) << Show(r);  // three modules, not one answering thrice
  const QJsonArray damaged = Json(r)["damaged"].toArray();
  ASSERT_EQ(damaged.size(), 1) << Show(r);
  EXPECT_EQ(damaged[0].toObject()["station"].toInt(), 20);
  EXPECT_TRUE(damaged[0].toObject()["verdict"].toString().startsWith(
      QStringLiteral("probably two modules at one address")))
      << Show(r);

  // As text, with the default station (3) shown with its sensor and temperature.
  const CliRun text = Cli({"scan", "--port", port, "--stations", "1-20", "--timeout", timeout});
  ASSERT_EQ(text.code, 0) << Show(text);
  EXPECT_TRUE(
      text.out.startsWith(port + QStringLiteral("  9600 8N1  station 3  id 14972  "
                                                "sensor-type pt100  temperature 23.5 °C\n")))
      << Show(text);
  EXPECT_TRUE(text.out.contains(QStringLiteral(
      "station 20  probably two modules at one address (their replies collide): bad CRC")))
      << Show(text);
  EXPECT_FALSE(text.err.contains(QStringLiteral("\r"))) << "no progress into a pipe";
}

// Behind a USB adapter's latency timer of 16 ms, which hands each reply over only 16 ms after
// its last byte, with the latency given: the scan's own wait (no --timeout) takes it in, and
// every module of the bus is found with its values, the doubled address named. (A module
// that a loaded machine holds back past its probe is still found, listed late; so the
// test asks for every module found, not for none late.)
TEST_F(BusE2e, ScanBehindAUsbAdaptersLatencyFindsEveryModule) {
  const QString port = StartSim({QStringLiteral("--stations"), QStringLiteral("3,7,12,20,20"),
                                 QStringLiteral("--usb-latency"), QStringLiteral("16")});
  const CliRun r =
      Cli({"scan", "--port", port, "--stations", "1-247", "--latency", "16", "--json"});
  ASSERT_EQ(r.code, 0) << Show(r);
  QList<int> stations;
  QSet<int> ids;
  for (const auto& m : Json(r)["modules"].toArray()) {
    const QJsonObject module = m.toObject();
    stations << module["station"].toInt();
    ids << module["id"].toInt();
    EXPECT_TRUE(module["temperature"].isDouble()) << Show(r);
  }
  EXPECT_EQ(stations, (QList<int>{3, 7, 12})) << Show(r);
  EXPECT_EQ(ids.size(), 3) << Show(r);
  const QJsonArray damaged = Json(r)["damaged"].toArray();
  ASSERT_EQ(damaged.size(), 1) << Show(r);
  EXPECT_EQ(damaged[0].toObject()["station"].toInt(), 20);

  // The wait, and what it is made of, for the user who asks (-v).
  const CliRun told =
      Cli({"scan", "--port", port, "--stations", "3-3", "--latency", "16", "-v"});
  ASSERT_EQ(told.code, 0) << Show(told);
  EXPECT_TRUE(told.err.contains(QStringLiteral(
      "each station waits 36 ms for a reply's first byte (turnaround 10 ms, adapter latency "
      "16 ms)")))
      << Show(told);
}

// Modules slower than the probe's timeout (45 ms of turnaround against 30 ms of timeout: no
// reply can come in time) answer into the next station's probe. The scan knows their replies
// by their stations, asks each late module again with the longer timeout and lists it with
// its details; the stations whose probes heard them are not taken for damaged modules.
TEST_F(BusE2e, ModulesSlowerThanTheProbeAreListedLateAndTheirNeighboursAreNot) {
  const QString port = StartSim({QStringLiteral("--stations"), QStringLiteral("3,7,9"),
                                 QStringLiteral("--turnaround"), QStringLiteral("45")});
  const CliRun r = Cli({"scan", "--port", port, "--stations", "1-12", "--timeout", "30", "--json"});
  ASSERT_EQ(r.code, 0) << Show(r);
  QList<int> stations;
  int late = 0;
  for (const auto& m : Json(r)["modules"].toArray()) {
    const QJsonObject module = m.toObject();
    stations << module["station"].toInt();
    late += module["late"].toBool();
    EXPECT_TRUE(module["temperature"].isDouble()) << Show(r);
  }
  EXPECT_EQ(stations, (QList<int>{3, 7, 9})) << Show(r);
  EXPECT_GE(late, 1) << Show(r);
  EXPECT_TRUE(Json(r)["damaged"].toArray().isEmpty()) << Show(r);

  const CliRun text = Cli({"scan", "--port", port, "--stations", "6-8", "--timeout", "30"});
  ASSERT_EQ(text.code, 0) << Show(text);
  EXPECT_TRUE(text.out.contains(QStringLiteral("station 7  id "))) << Show(text);
  EXPECT_TRUE(text.out.endsWith(
      QStringLiteral("  (late: it answers after the scan's wait; read with 120 ms)\n")))
      << Show(text);
  EXPECT_EQ(text.out.count(QLatin1Char('\n')), 1) << Show(text);
}

// A scan of ports asks station 0, which every module on a bus answers at once: the replies
// collide, and the tool says so and how to walk the stations instead.
TEST_F(BusE2e, ScanOfPortsOnABusSaysTheRepliesCollide) {
  const QString port = StartSim({QStringLiteral("--stations"), QStringLiteral("3,7,12")});
  const CliRun r = Cli({"scan", "--port", port});
  EXPECT_EQ(r.code, 4) << Show(r);
  EXPECT_TRUE(
      r.err.contains(QStringLiteral("several modules on one line answer station 0 "
                                    "together; walk their stations with --port P "
                                    "--stations 1-247")))
      << Show(r);
}

// A bus at each of the module's rates, through a USB adapter's 16 ms latency, a stray 00 in
// front of every reply and writes answered 200 ms late: every module reads, and a write
// reads back. The timeout is given, as in the scan above: the default (both frames' time and
// 100 ms) leaves a loaded machine too little room beside the adapter's latency, and what is
// tried here is the habits, not the timing. A timeout given is a write's too, so the set's
// covers the 200 ms the write's echo waits.
TEST_F(BusE2e, EveryModuleAtEveryRateThroughTheHardwaresHabits) {
  // Each exchange must succeed at its first attempt, so a habit that spoils every reply
  // cannot hide behind a retry; the timeouts leave room for a busy machine's delays (at 1200
  // baud a read's frames, stray byte and latency take about 150 ms, a write's 200 ms more).
  const QString read_timeout = QString::number(test::ScaledMs(1000));
  const QString write_timeout = QString::number(test::ScaledMs(1500));
  for (const char* rate : {"1200", "2400", "4800", "9600", "19200", "38400"}) {
    SCOPED_TRACE(rate);
    const QString port = StartSim({"--stations", "3,7,12", "--baud", rate, "--usb-latency", "16",
                                   "--stray", "00", "--write-turnaround", "200"},
                                  QStringLiteral("bus%1").arg(rate));
    QSet<int> ids;
    for (const char* station : {"3", "7", "12"}) {
      SCOPED_TRACE(station);
      const CliRun r =
          Cli({"read", "id", "temperature", "sensor-type", "--port", port, "--baud", rate,
               "--station", station, "--json", "--retries", "0", "--timeout", read_timeout});
      ASSERT_EQ(r.code, 0) << Show(r);
      ids << Json(r)["parameters"].toObject()["id"].toObject()["value"].toInt();
    }
    EXPECT_EQ(ids.size(), 3);
    const CliRun set = Cli({"set", "sensor-calibration=-1.5", "--port", port, "--baud", rate,
                            "--station", "7", "--retries", "0", "--timeout", write_timeout, "-v"});
    ASSERT_EQ(set.code, 0) << Show(set);
    EXPECT_TRUE(set.out.contains(QStringLiteral("sensor-calibration: -1.5 °C (read back)")))
        << Show(set);
    // The stray byte in front of each reply is dropped and shown.
    EXPECT_TRUE(set.err.contains(QStringLiteral("dropped 00 (1 stray byte, not part of a reply)")))
        << Show(set);
  }
}

// The module echoes the change, then restarts and hears nothing for 500 ms: the tool follows
// it to its new station and rate and verifies the change there.
TEST_F(BusE2e, AnAddressAndRateChangeIsVerifiedThroughTheModulesRestart) {
  const QString port = StartSim({QStringLiteral("--restart-ms"), QStringLiteral("500")});
  const CliRun set = Cli({"set", "address-baud=9,19200", "--port", port});
  ASSERT_EQ(set.code, 0) << Show(set);
  EXPECT_EQ(set.out, QStringLiteral("address-baud: 9,19200 (read back)\n"
                                    "  the module now answers as station 9 at 19200 8N1\n"));
  const CliRun there =
      Cli({"read", "address-baud", "--port", port, "--station", "9", "--baud", "19200"});
  EXPECT_EQ(there.code, 0) << Show(there);
  EXPECT_EQ(there.out, QStringLiteral("address-baud: 9,19200\n"));
}

// A pseudo-terminal, like a USB adapter, has no RS-485 mode: the tool says so and what to do,
// and sends nothing.
TEST_F(BusE2e, Rs485ModeOnAPseudoTerminalIsRefusedAndNothingIsSent) {
  const QString port = StartSim({});
  const CliRun r = Cli({"read", "temperature", "--port", port, "--rs485=1,1"});
  EXPECT_EQ(r.code, 5) << Show(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("has no RS-485 mode in its driver"))) << Show(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("automatic direction control, or leave out --rs485")))
      << Show(r);
  const CliRun plain = Cli({"read", "temperature", "--port", port});
  EXPECT_EQ(plain.code, 0) << Show(plain);
  // Only the plain read reached the module.
  ASSERT_TRUE(Sim().WaitForLog(QStringLiteral("rx "), 5000)) << Sim().Log().toStdString();
  EXPECT_EQ(Sim().Log().count(QStringLiteral("rx ")), 1) << Sim().Log().toStdString();
}

}  // namespace
}  // namespace tqm::e2e
