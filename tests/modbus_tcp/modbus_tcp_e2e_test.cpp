// The gateway's Modbus TCP door against clients this project did not write, and the
// master library's modbus-tcp:// port pointed at it, each a real program on loopback in
// front of simulated modules: mbpoll (libmodbus) reads and writes with function 06,
// pymodbus writes with 16 and meets an absent station, a raw socket pipelines requests and
// sends a malformed header, a client beyond the limit is turned away, and tqm26-cli reads a
// module through the door while the gateway polls.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <array>

#include "gateway_e2e_fixture.h"
#include "plant_processes.h"
#include "protocol/mbap.h"
#include "protocol/parameters.h"

namespace tqm::e2e {
namespace {

// Exit code -1 stays when the program never ran to an exit.
struct ProgramRun {
  int code = -1;
  QString out;
  QString err;
};

// A program that outlives kBoundMs is stopped, and its code and whatever output it left are still
// returned.
ProgramRun RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(kBoundMs)) StopProcess(p);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// mbpoll in Modbus TCP mode, one shot, registers numbered from 0: `count` registers read, or
// `values` written (one value: function 06).
ProgramRun Mbpoll(uint16_t port, int unit, int reg, int count, const QStringList& values = {}) {
  // -m tcp selects Modbus TCP and -a the unit; -0 and -1 give numbering from 0 and one shot, as
  // the comment above says.
  QStringList args{QStringLiteral("-m"),  QStringLiteral("tcp"), QStringLiteral("-a"),
                   QString::number(unit), QStringLiteral("-r"),  QString::number(reg),
                   QStringLiteral("-0"),  QStringLiteral("-1"),  QStringLiteral("-o"),
                   QStringLiteral("5"),   QStringLiteral("-p"),  QString::number(port)};
  // With values given there is no -c, since the values themselves set the count.
  if (values.isEmpty()) args << QStringLiteral("-c") << QString::number(count);
  args << QStringLiteral("127.0.0.1");
  // Values follow the host, which makes mbpoll write them rather than read.
  return RunProgram(QStringLiteral("mbpoll"), args << values);
}

// The value mbpoll printed for register `reg` ("[5]: \t-15").
std::optional<int> MbpollValue(const QString& out, int reg) {
  // Register 5 gives the tag "[5]:", and the rest of such a line, trimmed, is parsed as an
  // integer.
  const QString tag = QStringLiteral("[%1]:").arg(reg);
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    if (!line.startsWith(tag)) continue;
    bool ok = false;
    // A line whose rest isn't a number is skipped, and the first that parses wins.
    const int value = line.mid(tag.size()).trimmed().toInt(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

// pymodbus's Modbus TCP client, as Debian ships it, running `body` with `c` connected.
ProgramRun Pymodbus(uint16_t port, const QString& body) {
  // A failed connect or assert in the script makes Python exit nonzero, which shows up in
  // ProgramRun.code.
  const QString script = QStringLiteral(
                             "from pymodbus.client import ModbusTcpClient\n"
                             "c = ModbusTcpClient('127.0.0.1', port=%1, timeout=10)\n"
                             "assert c.connect()\n%2\nc.close()\n")
                             .arg(port)
                             .arg(body);
  // Debian's interpreter, which has the package (another python3 may come first on PATH).
  return RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
}

// Copies the bytes into a QByteArray for socket writes.
QByteArray Bytes(const ByteArray& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// Reads whole ADUs from `socket` until `count` have come (bounded).
std::vector<Adu> ReadAdus(QTcpSocket& socket, std::size_t count) {
  std::vector<Adu> adus;
  ByteArray stream;
  // The deadline bounds the whole wait, not each read.
  const QDeadlineTimer deadline(kBoundMs);
  while (adus.size() < count && !deadline.hasExpired() &&
         socket.state() == QAbstractSocket::ConnectedState) {
    // Waiting briefly also lets the socket process events, so a close by the peer ends the loop.
    socket.waitForReadyRead(100);
    const QByteArray got = socket.readAll();
    stream.insert(stream.end(), got.begin(), got.end());
    // One read may hold several ADUs, or part of one; complete ones are taken off the front until
    // only a partial or malformed rest remains.
    while (true) {
      const AduScan scan = ScanAdu(stream, AduSide::Reply);
      // A malformed rest is never consumed, so the loop then runs until the deadline and returns
      // what it has.
      if (scan.state != AduScan::State::Complete) break;
      adus.push_back(scan.adu);
      stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(scan.size));
    }
  }
  return adus;
}

// The short waitForReadyRead drives the socket's events so its state can become Unconnected when
// the gateway closes it.
bool ClosedByPeer(QTcpSocket& socket, int bound_ms) {
  return QTest::qWaitFor(
      [&] {
        socket.waitForReadyRead(10);
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      bound_ms);
}

// Each test gets its own free loopback port for the door.
class ModbusTcpDoor : public GatewayE2e {
 protected:
  // hall-a with stations 1..3 behind a Modbus TCP door; each module's set opens
  // sensor-calibration alone.
  Line& StartDoor(const QString& door_extra = {}) {
    // Three simulated stations, 1 to 3, so station 7 and 9 in the tests are absent.
    Line& line = StartLine(QStringLiteral("hall-a"), 3);
    StartGateway(
        WriteConfig(MetricsToml() +
                    LinesToml(QStringLiteral("[\"temperature\"]"), 0.5,
                              QStringLiteral("modbus_tcp = \"%1\"\n%2").arg(door_).arg(door_extra),
                              QStringLiteral("set = [\"sensor-calibration\"]"))));
    // EXPECT, not ASSERT, since the function must return the line.
    EXPECT_TRUE(WaitUntilListening(door_, kBoundMs));
    return line;
  }
  uint16_t door_ = FreeLoopbackPort();
};

// The values are read straight from the line before the gateway starts, as references for what
// mbpoll prints through the door.
TEST_F(ModbusTcpDoor, MbpollReadsATemperatureAndABlockAndWritesWithFunction06) {
  Line& line = StartLine(QStringLiteral("hall-a"), 3);
  const double temperature = Read(line, 3, QStringLiteral("temperature"));
  const double calibration = Read(line, 3, QStringLiteral("sensor-calibration"));
  const double module_temperature = Read(line, 3, QStringLiteral("module-temperature"));
  StartGateway(
      WriteConfig(MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5,
                                            QStringLiteral("modbus_tcp = \"%1\"").arg(door_),
                                            QStringLiteral("set = [\"sensor-calibration\"]"))));
  ASSERT_TRUE(WaitUntilListening(door_, kBoundMs));

  const ProgramRun one = Mbpoll(door_, 3, RegisterOf("temperature"), 1);
  ASSERT_EQ(one.code, 0) << one.err.toStdString() << one.out.toStdString();
  // mbpoll prints the raw register, which holds tenths, so 23.5 °C is expected as 235.
  EXPECT_EQ(MbpollValue(one.out, RegisterOf("temperature")), qRound(temperature * 10))
      << one.out.toStdString();

  // sensor-calibration and module-temperature, side by side.
  const int cal = RegisterOf("sensor-calibration");
  // Reading both in one block requires module-temperature to sit right after sensor-calibration.
  ASSERT_EQ(RegisterOf("module-temperature"), cal + 1);
  const ProgramRun block = Mbpoll(door_, 3, cal, 2);
  ASSERT_EQ(block.code, 0) << block.err.toStdString() << block.out.toStdString();
  EXPECT_EQ(MbpollValue(block.out, cal), qRound(calibration * 10)) << block.out.toStdString();
  EXPECT_EQ(MbpollValue(block.out, cal + 1), qRound(module_temperature * 10));

  // One value makes mbpoll use function 06, and 15 tenths is the 1.5 °C the gateway logs.
  const ProgramRun write = Mbpoll(door_, 3, cal, 1, {QStringLiteral("15")});
  ASSERT_EQ(write.code, 0) << write.err.toStdString() << write.out.toStdString();
  // Station 3, function 06, register 4, value 0x000F, as the simulated module received it.
  EXPECT_TRUE(line.sim->WaitForLog(QStringLiteral("rx 03 06 00 04 00 0F"), kBoundMs));
  EXPECT_TRUE(
      gateway_.WaitForLog(QStringLiteral("write from the Modbus TCP client 127.0.0.1:"), kBoundMs));
  EXPECT_TRUE(gateway_.Log().contains(
      QStringLiteral("station 3 register 0x0004 = 0x000F (sensor-calibration 1.5 °C): ok")));
  // Reading back through the door shows the written value.
  const ProgramRun back = Mbpoll(door_, 3, cal, 1);
  EXPECT_EQ(MbpollValue(back.out, cal), 15) << back.out.toStdString();
}

// 0xFFF1 reads back unsigned as 65521, and exception 11 is 0x0B, the door's answer for station 9,
// which has no module.
TEST_F(ModbusTcpDoor, PymodbusWritesWithFunction16AndMeetsAnAbsentStationAs0B) {
  Line& line = StartDoor();
  const int cal = RegisterOf("sensor-calibration");
  const ProgramRun run =
      Pymodbus(door_, QStringLiteral("w = c.write_registers(%1, [0xFFF1], slave=2)\n"
                                     "assert not w.isError(), w\n"
                                     "print('wrote', w.address, w.count)\n"
                                     "r = c.read_holding_registers(%1, 1, slave=2)\n"
                                     "print('read', r.registers[0])\n"
                                     "a = c.read_holding_registers(0, 1, slave=9)\n"
                                     "print('absent', a.isError(), a.exception_code)\n")
                          .arg(cal));
  ASSERT_EQ(run.code, 0) << run.err.toStdString() << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("wrote %1 1").arg(cal))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("read 65521"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("absent True 11"))) << run.out.toStdString();
  // Function 16 reached the module as one 06.
  EXPECT_TRUE(line.sim->WaitForLog(QStringLiteral("rx 02 06 00 04 FF F1"), kBoundMs));
  EXPECT_FALSE(line.sim->Log().contains(QStringLiteral("rx 02 10")));
}

// The two requests are sent in one write, so the door must split them and answer each with its own
// transaction id.
TEST_F(ModbusTcpDoor, PipelinedRequestsAreAnsweredInOrderAndAMalformedOneClosesOnlyItsClient) {
  StartDoor();
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), door_);
  ASSERT_TRUE(socket.waitForConnected(5000));
  // Two requests in one write: station 1's temperature and station 2's module temperature.
  socket.write(Bytes(EncodeAdu({0x1111, 1, {0x03, 0, 0, 0, 1}})) +
               Bytes(EncodeAdu({0x2222, 2, {0x03, 0, 5, 0, 1}})));
  const std::vector<Adu> replies = ReadAdus(socket, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].transaction, 0x1111);
  EXPECT_EQ(replies[0].unit, 1);
  // Four PDU bytes: function, byte count 2 and one register.
  EXPECT_EQ(replies[0].pdu.size(), 4u);
  EXPECT_EQ(replies[1].transaction, 0x2222);
  EXPECT_EQ(replies[1].unit, 2);
  EXPECT_EQ(replies[1].pdu.size(), 4u);

  QTcpSocket bad;
  bad.connectToHost(QStringLiteral("127.0.0.1"), door_);
  ASSERT_TRUE(bad.waitForConnected(5000));
  // The header's protocol id is 5, which the door rejects by closing only this connection.
  bad.write(QByteArray::fromHex("000100050006010300000001"));  // protocol id 5
  EXPECT_TRUE(ClosedByPeer(bad, kBoundMs));
  EXPECT_TRUE(
      gateway_.WaitForLog(QStringLiteral("closed: a malformed request (protocol id 5"), kBoundMs));
  // The first client still gets answers after the other was closed.
  socket.write(Bytes(EncodeAdu({0x3333, 1, {0x03, 0, 0, 0, 1}})));
  const std::vector<Adu> after = ReadAdus(socket, 1);
  ASSERT_EQ(after.size(), 1u) << "the other client goes on";
  EXPECT_EQ(after[0].transaction, 0x3333);
}

// sensor-type is not in the set list, and station 7 is not on the line; both writes are refused
// with exception 2 before anything reaches the line.
TEST_F(ModbusTcpDoor, AWriteOutsideTheSetListGets02AndNothingIsSent) {
  Line& line = StartDoor();
  const ProgramRun closed = Mbpoll(door_, 1, RegisterOf("sensor-type"), 1, {QStringLiteral("3")});
  EXPECT_NE(closed.code, 0);
  EXPECT_TRUE((closed.out + closed.err).contains(QStringLiteral("Illegal data address")))
      << closed.out.toStdString() << closed.err.toStdString();
  const ProgramRun unconfigured =
      Mbpoll(door_, 7, RegisterOf("sensor-calibration"), 1, {QStringLiteral("3")});
  EXPECT_NE(unconfigured.code, 0);
  EXPECT_TRUE(gateway_.WaitForLog(
      QStringLiteral("write refused with exception 2, nothing sent: station 7"), kBoundMs));
  EXPECT_TRUE(gateway_.Log().contains(QStringLiteral("sensor-type is not open to remote writes")));
  // A later read (of a register no poll reads) is heard; the refused writes were not.
  ASSERT_EQ(Mbpoll(door_, 1, RegisterOf("sensor-type"), 1).code, 0);
  // A read of sensor-type does reach station 1 and is logged, which shows the log would have held
  // the refused writes had they been sent.
  ASSERT_TRUE(line.sim->WaitForLog(QStringLiteral("rx 01 03 00 07"), kBoundMs));
  EXPECT_FALSE(line.sim->Log().contains(QStringLiteral("rx 01 06")));
  EXPECT_FALSE(line.sim->Log().contains(QStringLiteral("rx 07 06")));
}

// With the limit at 2, a third connection is accepted by TCP and then closed by the gateway.
TEST_F(ModbusTcpDoor, OneClientTooManyIsTurnedAway) {
  StartDoor(QStringLiteral("modbus_tcp_clients = 2"));
  EXPECT_TRUE(gateway_.Log().contains(
      QStringLiteral("Modbus TCP door listening at 127.0.0.1:%1 (at most 2 clients").arg(door_)));
  std::array<QTcpSocket, 2> two;
  for (QTcpSocket& s : two) {
    s.connectToHost(QStringLiteral("127.0.0.1"), door_);
    ASSERT_TRUE(s.waitForConnected(5000));
  }
  // Waiting for "(2 of 2)" makes sure both clients are counted before the third connects.
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("(2 of 2)"), kBoundMs));
  QTcpSocket third;
  third.connectToHost(QStringLiteral("127.0.0.1"), door_);
  ASSERT_TRUE(third.waitForConnected(5000));
  EXPECT_TRUE(ClosedByPeer(third, kBoundMs));
  EXPECT_TRUE(gateway_.WaitForLog(QStringLiteral("2 clients are connected (modbus_tcp_clients)"),
                                  kBoundMs));
  for (QTcpSocket& s : two) {
    // The two admitted clients are still served after the third is turned away.
    s.write(Bytes(EncodeAdu({7, 1, {0x03, 0, 0, 0, 1}})));
    EXPECT_EQ(ReadAdus(s, 1).size(), 1u) << "the two go on";
  }
}

// The gateway's polls on the same line run alongside the CLI's reads, and the ok-request counter
// must keep rising.
TEST_F(ModbusTcpDoor, TqmCliReadsThroughTheDoorWhileTheGatewayPolls) {
  Line& line = StartLine(QStringLiteral("hall-a"), 3);
  const double temperature = Read(line, 2, QStringLiteral("temperature"));
  StartGateway(
      WriteConfig(MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5,
                                            QStringLiteral("modbus_tcp = \"%1\"").arg(door_))));
  ASSERT_TRUE(WaitUntilListening(door_, kBoundMs));
  const QString series = QStringLiteral("tqm26_requests_total{line=\"hall-a\",result=\"ok\"}");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Metric(series) > 0; }, kBoundMs));
  // Taken after polling has started, so growth beyond it shows polls went on during the CLI's use.
  const double polls_before = Metric(series);
  const QString port = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(door_);
  // Each of the three runs must read the same steady temperature through the door.
  for (int i = 0; i < 3; ++i) {
    const CliRun r =
        Cli({QStringLiteral("read"), QStringLiteral("temperature"), QStringLiteral("--port"), port,
             QStringLiteral("--station"), QStringLiteral("2"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_DOUBLE_EQ(JsonOf(r.out)[QStringLiteral("parameters")]
                         .toObject()[QStringLiteral("temperature")]
                         .toObject()[QStringLiteral("value")]
                         .toDouble(),
                     temperature);
  }
  // An absent station behind the door is a silent module, named with the gateway.
  const CliRun absent =
      Cli({QStringLiteral("read"), QStringLiteral("temperature"), QStringLiteral("--port"), port,
           QStringLiteral("--station"), QStringLiteral("9")});
  EXPECT_NE(absent.code, 0);
  EXPECT_TRUE(absent.err.contains(
      QStringLiteral("no answer from station 9 behind the gateway at 127.0.0.1:%1").arg(door_)))
      << absent.err.toStdString();
  // A scan through the door finds the line's modules and no others: the door's 0B for an
  // absent station is that station's silence, not a module answering with an exception.
  const CliRun scan = Cli({QStringLiteral("scan"), QStringLiteral("--port"), port,
                           QStringLiteral("--stations"), QStringLiteral("1-6"),
                           QStringLiteral("--timeout"), QString::number(test::ScaledMs(3000)),
                           QStringLiteral("--json")});
  ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
  QList<int> found;
  for (const auto& m : JsonOf(scan.out)[QStringLiteral("modules")].toArray()) {
    found << m.toObject()[QStringLiteral("station")].toInt();
    EXPECT_EQ(m.toObject()[QStringLiteral("line")].toString(),
              QStringLiteral("behind the Modbus TCP gateway at 127.0.0.1:%1").arg(door_))
        << "the rate given is not the gateway's line's";
  }
  // Only stations 1 to 3 are found; the door's 0B for 4 to 6 counts as silence, not as a module
  // replying.
  EXPECT_EQ(found, (QList<int>{1, 2, 3})) << scan.out.toStdString();
  // More than three more ok requests show the gateway kept polling alongside the CLI's traffic.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Metric(series) > polls_before + 3; }, kBoundMs))
      << "the polls went on";
}

}  // namespace
}  // namespace tqm::e2e
