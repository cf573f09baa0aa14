// A trend run on the main window's logic, a scripted module and virtual time: reads go
// through the window's exchange one at a time, outcomes are counted, charted and logged.

#include "ui/trend_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/reply_display.h"
#include "window_rig.h"

namespace tqm::fakes {
namespace {

// Runs TrendRun against the rig's window, with port 3 answered by Respond, a FakeTimer and a wall
// clock on the rig's virtual clock, and a log kept in memory. SetUp opens the port and sets
// station 1 before it builds the run, and TearDown destroys the run before the rig's window goes.
// Respond records when each request came and counts an overlap when the window has sent more
// requests than the reply sequence last reported through ReplyTaken. That count only means
// something after CountTaken, so only tests that call it check overlaps. Each test then advances
// virtual time and checks counters, stats, series, alarm, notice and log rows.
constexpr int kPort = 3;
// 2027-01-01T00:00:00 UTC, shown at +01:00.
constexpr int64_t kEpochMs = 1'798'761'600'000;

class FakeWallClock : public IWallClock {
 public:
  explicit FakeWallClock(VirtualClock& clock) : clock_(clock) {}
  // Wall time is the epoch constant plus virtual milliseconds. The log renders the 60 as +01:00,
  // and a read at virtual 1 ms appears as 01:00:00.001.
  WallTime Now() override { return {kEpochMs + static_cast<int64_t>(clock_.Now()), 60}; }

 private:
  VirtualClock& clock_;
};

// Rows kept in memory; a failure can be set for the next appends.
struct MemoryLog : ILogFile {
  // Both pointers refer to fixture members set by StartLog, so the fixture must outlive the log
  // handed to the run.
  std::vector<std::string>* rows;
  std::optional<std::string>* failure;
  std::optional<std::string> Append(std::string_view line) override {
    // While a failure is set, every append returns it and stores nothing, so the log keeps only
    // the rows written before.
    if (*failure) return *failure;
    rows->emplace_back(line);
    return std::nullopt;
  }
  // This name appears in the run's notices, and the unplug and write-failure tests look for it
  // there.
  std::string Name() const override { return "trend.csv"; }
};

// A module on port 3 that a test can tell how to answer, and that records whether a
// request ever came while the answer to the one before was still due.
class TrendRunTest : public ::testing::Test, public WindowRig {
 protected:
  void SetUp() override {
    // The responder is set before LoadWith({}) so that port 3 exists when the window loads, and
    // the empty list adds no other ports.
    serial.AddPort(kPort).responder = [this](const ByteArray& written, int32_t, int) {
      return Respond(written);
    };
    LoadWith({});
    OpenPort(kPort);
    // The run needs an open port, and Start refuses with a reason when it is closed.
    ASSERT_TRUE(window->oComm()->PortOpen());
    view.Box("Slaveaddr").SetText("1");
    run = std::make_unique<TrendRun>(*window, trend_timer, clock, wall);
  }
  void TearDown() override { run.reset(); }

  std::optional<ScriptedSerial::Answer> Respond(const ByteArray& written) {
    requests.push_back(clock.Now());
    // The window has not yet taken the reply of the request before: two on the line.
    if (window->RequestsSent() > taken) ++overlaps;
    // Returning no answer leaves the write unanswered, which the run counts as a no-answer.
    if (mute) return std::nullopt;
    const uint8_t station = written[0];
    // Writes with function byte 0x03 and byte 3 equal to 0x00 get the scripted temperature reply
    // while one is set. The fault rows replace that reply, and any other register falls through to
    // the generic answer.
    if (written[1] == 0x03 && written[3] == 0x00 && reply_for_temperature) {
      return ScriptedSerial::Answer{*reply_for_temperature};
    }
    // Any other read: the register's number as its value.
    return ScriptedSerial::Answer{WithCrc({station, 0x03, 0x02, 0x00, written[3]})};
  }

  void StartLog() {
    auto log = std::make_unique<MemoryLog>();
    log->rows = &csv;
    log->failure = &log_failure;
    // ASSERT_EQ inside a void helper only returns from the helper, so a refused log does not stop
    // the calling test by itself.
    ASSERT_EQ(run->StartLog(std::move(log)), std::nullopt);
  }

  // The window takes every reply it is given; counting what it took shows overlaps.
  void CountTaken() {
    // The connection lives as long as the fixture. taken holds the sequence of the last reply the
    // window took, which Respond compares with RequestsSent.
    taken_connection = ScopedConnection(window->ReplyTaken,
                                        [this](const ByteArray&, uint64_t seq) { taken = seq; });
  }

  // The timer and wall clock use the rig's clock, which is built earlier because WindowRig is a
  // base of the fixture.
  FakeTimer trend_timer{clock};
  FakeWallClock wall{clock};
  std::unique_ptr<TrendRun> run;
  std::optional<ByteArray> reply_for_temperature = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
  bool mute = false;
  std::vector<uint64_t> requests;
  uint64_t taken = 0;
  int overlaps = 0;
  ScopedConnection taken_connection;
  std::vector<std::string> csv;
  std::optional<std::string> log_failure;
};

// Reads go out at 0, 1000, ... 10'000 ms, so eleven have been sent and answered by 10'600 ms.
TEST_F(TrendRunTest, ReadsAtTheIntervalThroughTheWindowAndFillsCountersChartAndLog) {
  CountTaken();
  StartLog();
  run->SetIntervalMs(1000);
  ASSERT_EQ(run->Start(), std::nullopt);
  clock.Advance(10'600);  // the eleventh read has been answered, the twelfth not sent

  ASSERT_EQ(requests.size(), 11u) << "one read at the start and one a second after";
  // Each read starts exactly one interval after the one before, with no drift from the exchange
  // time.
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i] - requests[i - 1], 1000u);
  EXPECT_EQ(overlaps, 0);
  const TrendCounters& c = run->Counters();
  EXPECT_EQ(c.requests, 11u);
  EXPECT_EQ(c.answers, 11u);
  EXPECT_EQ(c.no_answer + c.corrupt + c.exceptions, 0u);
  EXPECT_EQ(run->Stats().count, 11u);
  // Every answer carries the same scripted reply, so the mean equals the single value shown in TC.
  EXPECT_DOUBLE_EQ(run->Stats().Mean(), 23.5);
  EXPECT_EQ(run->Series().Points().size(), 11u);

  // As a click would: the value in TC, both frames in the monitor.
  EXPECT_EQ(Text("TC"), "23.5");
  EXPECT_NE(
      Monitor().find("发送: \r\n01 03 00 00 00 01 84 0A\r\n接收: \r\n01 03 02 00 EB F8 0B\r\n"),
      std::string::npos);

  // One header row plus one row per request: 1 + 11.
  ASSERT_EQ(csv.size(), 12u);
  EXPECT_EQ(csv[0], "time,station,temperature_C,status,reply\r\n");
  EXPECT_EQ(csv[1], "2027-01-01T01:00:00.001+01:00,1,23.5,ok,01 03 02 00 EB F8 0B\r\n");
  EXPECT_EQ(csv[2].substr(0, 29), "2027-01-01T01:00:01.001+01:00")
      << "a millisecond after Start, then a second apart";
  // An ordinary run shows no message box.
  EXPECT_TRUE(view.messages.shown.empty());
}

struct FaultRow {
  const char* what;
  std::optional<const char*> reply;  // nothing: the module is mute
  const char* status;
  // A pointer to member lets each row name which TrendCounters field must grow for its fault.
  uint64_t TrendCounters::*counter;
};

TEST_F(TrendRunTest, FaultsAreGapsCountedAndLoggedWithoutMessageBoxes) {
  const FaultRow rows[] = {
      {"no answer", std::nullopt, "no-answer", &TrendCounters::no_answer},
      {"bad CRC", "01 03 02 00 EB F8 0C", "corrupt", &TrendCounters::corrupt},
      {"sensor error", "01 03 02 F8 00 FB 84", "sensor-error", &TrendCounters::sensor_errors},
      {"exception", "01 83 02 C0 F1", "exception 02", &TrendCounters::exceptions},
  };
  StartLog();
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.what);
    run->Clear();
    // The log stays open across rows, so trimming to one row keeps its header and drops the
    // previous row's lines.
    csv.resize(1);
    mute = !row.reply;
    if (row.reply) reply_for_temperature = Hex(*row.reply);
    ASSERT_EQ(run->Start(), std::nullopt);
    // The row waits until its counter reaches 2, pauses the run, then advances 2000 ms so that the
    // read still on the line ends and gets its row before the checks.
    ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().*row.counter >= 2; }, 10'000));
    run->Pause();
    clock.Advance(2000);  // the read on the line ends

    // Every request of the row failed the same way, so the counter equals the request count.
    EXPECT_EQ(run->Counters().*row.counter, run->Counters().requests);
    EXPECT_EQ(run->Stats().count, 0u) << "no value counted";
    ASSERT_FALSE(run->Series().Points().empty());
    for (const TrendPoint& p : run->Series().Points()) EXPECT_TRUE(p.gap) << "a gap, not zero";
    ASSERT_EQ(csv.size(), run->Counters().requests + 1);
    // A faulted read has no value, so the temperature field is empty and the status follows ",,".
    EXPECT_NE(csv[1].find(std::string(",,") + row.status + ","), std::string::npos) << csv[1];
    if (row.reply) {
      EXPECT_NE(csv[1].find(*row.reply), std::string::npos) << csv[1];
    }
    EXPECT_TRUE(view.messages.shown.empty()) << "the run reports it, not a box a second";
  }
}

TEST_F(TrendRunTest, ThreeMissesInARowAreSaidPlainlyUntilTheModuleAnswersAgain) {
  mute = true;
  run->SetIntervalMs(1000);
  ASSERT_EQ(run->Start(), std::nullopt);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().no_answer == 2; }, 10'000));
  // Two misses in a row leave the alarm empty, and the third sets it.
  EXPECT_EQ(run->Alarm(), "");
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().no_answer == 3; }, 10'000));
  EXPECT_NE(run->Alarm().find("已连续 3 次没有收到有效应答"), std::string::npos) << run->Alarm();
  mute = false;
  // One valid answer is enough to clear the alarm.
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 1; }, 10'000));
  EXPECT_EQ(run->Alarm(), "");
  // A no-answer waits for the exchange's time and a grace, then the next read goes out.
  EXPECT_GE(requests[1] - requests[0], static_cast<uint64_t>(AnswerDeadlineMs(9600)));
}

TEST_F(TrendRunTest, AClickDuringAReadWaitsForItsAnswerAndGoesBeforeTheNextRead) {
  CountTaken();
  // ExchangeTimeMs(9600) is the shortest interval Start accepts, as the refusal test shows.
  run->SetIntervalMs(ExchangeTimeMs(9600));  // the shortest: the line is never idle long
  ASSERT_EQ(run->Start(), std::nullopt);
  clock.Advance(100);
  ASSERT_EQ(requests.size(), 1u);
  // The user reads station address and rate while the run's read is on the line.
  view.Box("fhGPRSaddr").SetText("");
  ASSERT_TRUE(view.Click("Command20"));
  EXPECT_EQ(requests.size(), 1u) << "held: the run's read has not been answered yet";
  ASSERT_TRUE(clock.AdvanceUntil([&] { return requests.size() == 2; }, 2000));
  // The second write reads register 0x03, so it is the user's request and not the run's next read
  // of register 0x00.
  EXPECT_EQ(serial.AllWritten()[1][3], 0x03) << "the click goes first, before the next read";
  ASSERT_TRUE(clock.AdvanceUntil([&] { return Text("fhGPRSaddr") == "0"; }, 2000))
      << "the user's answer is decoded as its own";
  // Two more requests then follow the user's, and none may overlap.
  ASSERT_TRUE(clock.AdvanceUntil([&] { return requests.size() == 4; }, 5000));
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(run->Counters().corrupt, 0u) << "the user's reply is not taken for the run's";
  EXPECT_TRUE(clock.AdvanceUntil([&] { return Text("TC") == "23.5"; }, 2000));
}

TEST_F(TrendRunTest, AClickBetweenReadsGoesAtOnceAndTheNextReadWaitsForItsAnswer) {
  CountTaken();
  run->SetIntervalMs(1000);
  ASSERT_EQ(run->Start(), std::nullopt);
  // The first read was answered well before 900 ms, so the line is idle until the next read is
  // due.
  clock.Advance(900);  // the read was answered; the next is due at 1000
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(view.Click("Command20"));
  ASSERT_EQ(requests.size(), 2u) << "the line was free: sent at once";
  clock.Advance(300);
  // The read due at 1000 ms is held until the user's answer is in, and only then goes out.
  EXPECT_EQ(requests.size(), 2u) << "the read due at 1000 waits for the user's answer";
  ASSERT_TRUE(clock.AdvanceUntil([&] { return requests.size() == 3; }, 2000));
  EXPECT_EQ(overlaps, 0);
}

TEST_F(TrendRunTest, ALateReplyIsNotTakenForTheAnswerToTheNextRead) {
  // The first reply comes long after the read's time is up; later ones are prompt.
  bool first = true;
  serial.Find(kPort)->responder = [&](const ByteArray&, int32_t, int) {
    requests.push_back(clock.Now());
    // The first answer arrives 100 ms after the deadline and carries 0x01, while later answers
    // come after 20 ms and carry the usual value.
    const uint64_t delay = first ? AnswerDeadlineMs(9600) + 100 : 20;
    ByteArray bytes = WithCrc({0x01, 0x03, 0x02, 0x00, static_cast<uint8_t>(first ? 0x01 : 0xEB)});
    first = false;
    return std::optional(ScriptedSerial::Answer{bytes, delay});
  };
  StartLog();
  run->SetIntervalMs(ExchangeTimeMs(9600));
  ASSERT_EQ(run->Start(), std::nullopt);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().requests >= 4; }, 10'000));
  // Exactly one read timed out, and the late bytes must not count as a second fault or as an
  // answer.
  EXPECT_EQ(run->Counters().no_answer, 1u);
  EXPECT_LE(run->Stats().min, 23.5);
  EXPECT_NE(run->Stats().min, 0.1) << "the late 0.1 belongs to the first read, which timed out";
}

TEST_F(TrendRunTest, AnUnpluggedAdapterEndsTheRunWithTheLastRequestLogged) {
  StartLog();
  ASSERT_EQ(run->Start(), std::nullopt);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 3; }, 10'000));
  // Pulled out while the fourth read is on the line.
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().requests == 4; }, 10'000));
  // Marking the port lost while the fourth read is on the line makes the exchange fail, and the
  // run must stop within a second.
  serial.Find(kPort)->lost = true;
  ASSERT_TRUE(clock.AdvanceUntil([&] { return !run->Running(); }, 1000));

  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_FALSE(run->Logging());
  EXPECT_NE(run->Notice().find("串口设备已断开"), std::string::npos) << run->Notice();
  EXPECT_NE(run->Notice().find("trend.csv"), std::string::npos) << run->Notice();
  // The fourth read was logged as a no-answer before the log closed.
  ASSERT_EQ(csv.size(), 5u) << "header and one row per request";
  EXPECT_NE(csv[4].find(",no-answer,"), std::string::npos) << csv[4];
  const std::size_t sent = requests.size();
  clock.Advance(5000);
  // No write follows the loss, even five seconds later.
  EXPECT_EQ(requests.size(), sent);
  EXPECT_EQ(run->Start(), std::string("串口未打开，请先在主窗口中打开串口。"));
}

TEST_F(TrendRunTest, AWriteFailureStopsTheLogWithItsReasonWhileTheChartGoesOn) {
  StartLog();
  ASSERT_EQ(run->Start(), std::nullopt);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 2; }, 10'000));
  // The failure is set after two answers, so the third answer's row is refused and the log holds
  // only the header and two rows.
  log_failure = "No space left on device";
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 3; }, 10'000));
  EXPECT_FALSE(run->Logging());
  EXPECT_NE(run->Notice().find("No space left on device"), std::string::npos);
  EXPECT_NE(run->Notice().find("trend.csv"), std::string::npos);
  EXPECT_EQ(csv.size(), 3u);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 5; }, 10'000));
  EXPECT_TRUE(run->Running());
  // The chart keeps all five points after the log has stopped.
  EXPECT_EQ(run->Series().Points().size(), 5u);
}

TEST_F(TrendRunTest, StartIsRefusedWithAReasonAndABadStationPausesTheRun) {
  // An interval 100 ms below the exchange time is refused before anything is sent.
  run->SetIntervalMs(ExchangeTimeMs(9600) - 100);
  EXPECT_EQ(run->Start(), std::string("读取间隔太短：在当前波特率下，一次读取至少需要 0.6 秒。"));
  EXPECT_TRUE(requests.empty());

  run->SetIntervalMs(1000);
  view.Box("Slaveaddr").SetText("abc");
  // A station address that is not a number does not stop Start. The run pauses at its first read,
  // with a notice instead of a message box.
  ASSERT_EQ(run->Start(), std::nullopt);
  clock.Advance(100);
  EXPECT_FALSE(run->Running());
  EXPECT_TRUE(requests.empty()) << "nothing sent";
  EXPECT_NE(run->Notice().find("趋势读取已暂停"), std::string::npos) << run->Notice();
  EXPECT_TRUE(view.messages.shown.empty());

  // After the port is closed, Start is refused again, this time for the closed port.
  view.Click("cmdClosePort");
  EXPECT_EQ(run->Start(), std::string("串口未打开，请先在主窗口中打开串口。"));
}

TEST_F(TrendRunTest, TheModuleTemperatureIsAChoiceMadeBeforeReadingAndLogging) {
  // Setting the quantity before StartLog makes the header name the module temperature.
  ASSERT_EQ(run->SetQuantity(TrendQuantity::ModuleTemperature), std::nullopt);
  StartLog();
  EXPECT_EQ(csv[0], "time,station,module-temperature_C,status,reply\r\n");
  ASSERT_EQ(run->Start(), std::nullopt);
  ASSERT_TRUE(clock.AdvanceUntil([&] { return run->Counters().answers == 1; }, 2000));
  // The write reads the register chosen for the module temperature.
  EXPECT_EQ(serial.AllWritten().back()[3], RegisterOf("module-temperature"));
  // The scripted module answers the register's number as its value.
  EXPECT_EQ(Text("Module_T"), FormatTenths(RegisterOf("module-temperature"), '.'));
  // Changing the quantity is refused while the run is reading.
  EXPECT_NE(run->SetQuantity(TrendQuantity::LiveTemperature), std::nullopt)
      << "refused while reading";
}

}  // namespace
}  // namespace tqm::fakes

namespace tqm::fakes {
namespace {

TEST_F(TrendRunTest, APauseWhileAReadIsOnTheLineStillHoldsClicksUntilItsAnswer) {
  CountTaken();
  StartLog();
  ASSERT_EQ(run->Start(), std::nullopt);
  // After 100 ms the run's first read is on the line and not yet answered.
  clock.Advance(100);
  ASSERT_EQ(requests.size(), 1u);
  run->Pause();
  ASSERT_TRUE(view.Click("Command20"));
  // Pausing does not free the line: the click waits until the paused read is answered.
  EXPECT_EQ(requests.size(), 1u) << "held: the paused run's read is still on the line";
  ASSERT_TRUE(clock.AdvanceUntil([&] { return requests.size() == 2; }, 2000));
  clock.Advance(3000);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(requests.size(), 2u) << "paused: no further reads";
  // The read that was on the line when the run paused still got its ok row.
  ASSERT_EQ(csv.size(), 2u) << "the paused read got its row";
  EXPECT_NE(csv[1].find(",ok,"), std::string::npos) << csv[1];
  // The quantity stays locked while the log is open, even though reading has paused, and StopLog
  // releases it.
  EXPECT_EQ(run->SetQuantity(TrendQuantity::ModuleTemperature),
            std::optional<std::string>("请先停止读取和记录，再更换读取的温度。"))
      << "the log is still open";
  run->StopLog();
  EXPECT_EQ(run->SetQuantity(TrendQuantity::ModuleTemperature), std::nullopt);
}

}  // namespace
}  // namespace tqm::fakes
