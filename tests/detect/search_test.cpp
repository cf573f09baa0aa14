// The walk over ports and rates, attempt by attempt, with the virtual times at which the
// engine raises its events.

#include <gtest/gtest.h>

#include "detect_rig.h"

namespace tqm::detect_test {
namespace {

// Some answer of a module; the engine neither checks nor parses it.
const ByteArray kReply = {0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00,
                          0x03, 0x00, 0x04, 0x00, 0x05, 0x4F, 0xE1};

// The single attempt of each absent port from `first` to 16, 10 ms apart from `t`, then AllOK.
void ExpectAbsentPortsThenAllOK(std::vector<std::string>& expected, int first, uint64_t t) {
  for (int n = first; n <= 16; ++n, t += 10) {
    expected.push_back(Line(t, "StartDetect(" + std::to_string(n) + ",300)"));
    expected.push_back(Line(t, "EndDetect(" + std::to_string(n) + ",300,false)"));
  }
  expected.push_back(Line(t, "AllOK"));
}

// The attempts on port 1 when it opens and stays silent: each ends after its answer wait
// (the rule's 1200, 600, 300, 150 and then the 100 ms floor, each with the 250 ms allowance
// for the port object's report delay), and the next starts 10 ms later.
struct Attempt {
  int32_t rate;
  uint64_t start;
  uint64_t end;
};
constexpr Attempt kSilentPort1[] = {
    {300, 300, 1750},   {600, 1760, 2610},  {1200, 2620, 3170},  {2400, 3180, 3580},
    {4800, 3590, 3940}, {9600, 3950, 4300}, {19200, 4310, 4660}, {38400, 4670, 5020},
};

TEST(Search, NoOpenablePortGivesSixteenRefusedAttemptsThenAllOK) {
  Rig rig;
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  std::vector<std::string> expected;
  ExpectAbsentPortsThenAllOK(expected, 1, 300);
  EXPECT_EQ(rig.log, expected);

  // Ports exhausted: the state the search ends in, with the last interval left in the timer.
  EXPECT_EQ(rig.engine->DetectState(), 1);
  EXPECT_EQ(rig.engine->ComPort(), 17);
  EXPECT_EQ(rig.engine->BaudIndex(), -1);
  EXPECT_FALSE(rig.engine->Baudrate().has_value());
  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.Interval(), 10);
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_TRUE(rig.serial.AllWritten().empty());
}

TEST(Search, SilentPortTimesOutUpTo38400AndIsLeftAtTheRefused56000) {
  Rig rig;
  std::vector<std::pair<int32_t, int>> probed;  // rate and mode in force at each write
  rig.serial.AddPort(1).responder = [&](const ByteArray& written, int32_t baud, int mode) {
    EXPECT_EQ(written, rig.probe);
    probed.emplace_back(baud, mode);
    return std::optional<ScriptedSerial::Answer>{};
  };
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  // 56000 is not in the port object's rate table: that attempt ends at once.
  std::vector<std::string> expected;
  for (const Attempt& a : kSilentPort1) {
    expected.push_back(Line(a.start, "StartDetect(1," + std::to_string(a.rate) + ")"));
    expected.push_back(Line(a.end, "EndDetect(1," + std::to_string(a.rate) + ",false)"));
  }
  expected.push_back(Line(5030, "StartDetect(1,56000)"));
  expected.push_back(Line(5030, "EndDetect(1,56000,false)"));
  ExpectAbsentPortsThenAllOK(expected, 2, 5040);
  EXPECT_EQ(rig.log, expected);

  // One probe per opened attempt, at the attempt's rate, 8N1 (mode 3: no parity, 1 stop bit).
  const std::vector<std::pair<int32_t, int>> rates = {{300, 3},  {600, 3},  {1200, 3},  {2400, 3},
                                                      {4800, 3}, {9600, 3}, {19200, 3}, {38400, 3}};
  EXPECT_EQ(probed, rates);
  EXPECT_FALSE(rig.comm.PortOpen());
}

TEST(Search, AnswerAtTheFirstAttemptEndsTheSearch) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kReply);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  // Written at 300, read at the poll at 350, reported at 500 (the first poll more than
  // 100 ms after it), taken 300 ms after the report.
  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),
      Line(800, "RecvData(" + GetHEXString(kReply) + ") COM1@300"),
      Line(800, "EndDetect(1,300,true)"),
      Line(800, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);

  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.Interval(), 300);
  EXPECT_EQ(rig.engine->DetectState(), 3);
  EXPECT_EQ(rig.engine->ComPort(), 1);
  EXPECT_EQ(rig.engine->Baudrate(), 300);
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_EQ(rig.serial.AllWritten().size(), 1u);

  // Nothing more happens once the search has ended.
  rig.clock.Advance(10000);
  EXPECT_EQ(rig.log.size(), expected.size());
  EXPECT_EQ(rig.serial.AllWritten().size(), 1u);
}

// A Modbus TCP gateway sets its own line's rate: its port has one attempt, with a wait long
// enough for the gateway's own wait on its line, and is said to be a gateway's first.
TEST(Search, AModbusTcpGatewaysPortHasOneAttemptInsteadOfTheWalkOverRates) {
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "answering" : "silent");
    Rig rig;
    ScriptedSerial::Port& port = rig.serial.AddPort(2);
    port.device = "modbus-tcp://cabinet-7:502";
    std::vector<int32_t> rates;
    port.responder = [&](const ByteArray&, int32_t baud, int) {
      rates.push_back(baud);
      return answers ? std::optional<ScriptedSerial::Answer>{{kReply, 400}} : std::nullopt;
    };
    rig.continueAnswers = {true};  // the search goes on after an answer, to show the rest
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    std::vector<std::string> expected = {
        Line(300, "StartDetect(1,300)"),
        Line(300, "EndDetect(1,300,false)"),
        Line(310, "AtGateway(2,cabinet-7:502)"),
        Line(310, "StartDetect(2,9600)"),
    };
    uint64_t next = 310 + kGatewayAnswerWaitMs + 10;
    if (answers) {
      // Come at 710 and read by that poll, reported at the first poll more than 100 ms
      // later (860), taken 300 ms after the report.
      expected.push_back(Line(1160, "RecvData(" + GetHEXString(kReply) + ") COM2@9600"));
      expected.push_back(Line(1160, "EndDetect(2,9600,true)"));
      next = 1170;
    } else {
      expected.push_back(Line(310 + kGatewayAnswerWaitMs, "EndDetect(2,9600,false)"));
    }
    ExpectAbsentPortsThenAllOK(expected, 3, next);
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rates, std::vector<int32_t>{9600});
  }
}

TEST(Search, AnyBytesCountAsAnAnswer) {
  const ByteArray probe = *MakeRequestFrame("00 03 00 00 00 05");
  ByteArray badCrc = kReply;
  badCrc.back() ^= 0xFF;
  const struct {
    const char* what;
    ByteArray bytes;
  } rows[] = {
      {"the probe's own echo (2-wire adapter)", probe},
      {"line noise", {0xFF}},
      {"a reply with a bad CRC", badCrc},
      {"a partial frame", {0x00, 0x03, 0x0A}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Rig rig;
    rig.serial.AddPort(1).responder = AnswerAt({300}, r.bytes);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());
    const std::vector<std::string> expected = {
        Line(300, "StartDetect(1,300)"),
        Line(800, "RecvData(" + GetHEXString(r.bytes) + ") COM1@300"),
        Line(800, "EndDetect(1,300,true)"),
        Line(800, "AllOK"),
    };
    EXPECT_EQ(rig.log, expected);
  }
}

TEST(Search, ReceiverThatSetsIsContinueMakesTheSearchGoOnAtTheNextRate) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300, 1200}, kReply);
  rig.continueAnswers = {true};  // go on after the first answer, stop at the second
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),
      Line(800, "RecvData(" + GetHEXString(kReply) + ") COM1@300"),
      Line(800, "EndDetect(1,300,true)"),
      Line(810, "StartDetect(1,600)"),
      Line(1660, "EndDetect(1,600,false)"),
      Line(1670, "StartDetect(1,1200)"),
      Line(2170, "RecvData(" + GetHEXString(kReply) + ") COM1@1200"),
      Line(2170, "EndDetect(1,1200,true)"),
      Line(2170, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);
}

TEST(Search, AfterAContinuedAnswerTheRestOfThePortAndThenTheNextPortFollow) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kReply);
  rig.serial.AddPort(2);  // present and silent
  rig.continueAnswers = {true};
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  std::vector<std::string> starts;
  for (const auto& l : rig.log) {
    if (l.find("StartDetect") != std::string::npos) starts.push_back(l.substr(l.find(' ') + 1));
  }
  const std::vector<std::string> port1 = {
      "StartDetect(1,300)",   "StartDetect(1,600)",  "StartDetect(1,1200)",  "StartDetect(1,2400)",
      "StartDetect(1,4800)",  "StartDetect(1,9600)", "StartDetect(1,19200)", "StartDetect(1,38400)",
      "StartDetect(1,56000)", "StartDetect(2,300)"};
  ASSERT_GE(starts.size(), port1.size());
  EXPECT_EQ(std::vector<std::string>(starts.begin(), starts.begin() + port1.size()), port1);
  EXPECT_EQ(rig.answers, 1);
}

// Every module that answers at once is found at its own rate: the answer wait outlasts the
// port object's report of the answer, so the answer is never credited to a later attempt.
TEST(Search, ModuleAnsweringAtOnceIsFoundAtItsOwnRateAndPort) {
  const struct {
    int32_t rate;
    uint64_t taken;  // the answer's last byte read at the first poll at or after it, reported
                     // 150 ms later, taken 300 ms after the report
  } rows[] = {
      {300, 1250},   // last byte at 800, read 800
      {600, 2460},   // last byte at 2010, read 2010
      {1200, 3220},  // last byte at 2745, read 2770
      {2400, 3730},  // last byte at 3243, read 3280
      {4800, 4090},  // last byte at 3622, read 3640
      {9600, 4450},  // read at the first poll, 50 ms after the open
      {19200, 4810}, {38400, 5170},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.rate) + " baud");
    // It starts replying as the probe ends; its last byte arrives after the reply's own time
    // on the line, ten bit times per byte, rounded up.
    const auto onLine = (kReply.size() * 10 * 1000 + r.rate - 1) / r.rate;
    Rig rig;
    rig.serial.AddPort(1).responder = AnswerAt({r.rate}, kReply, onLine);
    rig.Start();
    ASSERT_TRUE(rig.RunToEnd());

    std::vector<std::string> expected;
    for (const Attempt& a : kSilentPort1) {
      const std::string at = "1," + std::to_string(a.rate);
      expected.push_back(Line(a.start, "StartDetect(" + at + ")"));
      if (a.rate != r.rate) {
        expected.push_back(Line(a.end, "EndDetect(" + at + ",false)"));
        continue;
      }
      expected.push_back(
          Line(r.taken, "RecvData(" + GetHEXString(kReply) + ") COM1@" + std::to_string(a.rate)));
      expected.push_back(Line(r.taken, "EndDetect(" + at + ",true)"));
      expected.push_back(Line(r.taken, "AllOK"));
      break;
    }
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.engine->ComPort(), 1);
    EXPECT_EQ(rig.engine->Baudrate(), r.rate);
  }
}

// A report after an attempt's wait has ended (a module that answers later than the wait)
// goes to the attempt that ComPort and the rate name when it arrives.
TEST(Search, ReportInTheGapAfterAWaitGivesThatAttemptASecondEndDetect) {
  Rig rig;
  // At 1200 baud (550 ms wait from the open at 2620) an answer 380 ms late is read at the
  // poll at 3020 and reported at 3170: right after the wait ended there, before the next
  // attempt at 3180.
  rig.serial.AddPort(1).responder = AnswerAt({1200}, kReply, 380);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  const std::vector<std::string> tail = {
      Line(2620, "StartDetect(1,1200)"),
      Line(3170, "EndDetect(1,1200,false)"),
      Line(3470, "RecvData(" + GetHEXString(kReply) + ") COM1@1200"),
      Line(3470, "EndDetect(1,1200,true)"),
      Line(3470, "AllOK"),
  };
  ASSERT_GE(rig.log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - tail.size(), rig.log.end()), tail);
  EXPECT_EQ(rig.log.size(), 4u + tail.size());  // the timed-out 300 and 600 before
}

TEST(Search, ReportAfterTheGapIsTakenAsTheFollowingAttemptsAnswer) {
  Rig rig;
  // At 1200 baud an answer 480 ms late is read at the poll at 3120; the wait ends at 3170 and
  // the 2400 attempt opens at 3180, whose first poll at 3230 ends the burst.
  rig.serial.AddPort(1).responder = AnswerAt({1200}, kReply, 480);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  const std::vector<std::string> tail = {
      Line(2620, "StartDetect(1,1200)"),
      Line(3170, "EndDetect(1,1200,false)"),
      Line(3180, "StartDetect(1,2400)"),
      Line(3530, "RecvData(" + GetHEXString(kReply) + ") COM1@2400"),
      Line(3530, "EndDetect(1,2400,true)"),
      Line(3530, "AllOK"),
  };
  ASSERT_GE(rig.log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - tail.size(), rig.log.end()), tail);
  EXPECT_EQ(rig.log.size(), 4u + tail.size());
  EXPECT_EQ(rig.engine->Baudrate(), 2400);
}

// A burst that runs on past the step that took the answer is reported with nothing left
// to take; taking it anyway would hand out a stale byte as the next attempt's answer.
TEST(Search, ReportWhoseBytesWereAlreadyTakenIsNoAnswer) {
  Rig rig;
  auto& port = rig.serial.AddPort(1);
  port.responder = AnswerAt({300}, kReply);
  // Read at 750, taken with the answer at 800; its burst ends at the 600 attempt's poll at 860.
  rig.serial.DeliverAt(1, 740, {0x55});
  rig.continueAnswers = {true};
  rig.Start();
  rig.clock.AdvanceTo(1670);

  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),
      Line(800, "RecvData(" + GetHEXString(kReply) + " 55) COM1@300"),
      Line(800, "EndDetect(1,300,true)"),
      Line(810, "StartDetect(1,600)"),
      Line(1660, "EndDetect(1,600,false)"),
      Line(1670, "StartDetect(1,1200)"),
  };
  EXPECT_EQ(rig.log, expected);
}

TEST(Search, LetsEventsRunBetweenCloseAndOpenAndAfterTheSend) {
  Rig rig;
  rig.serial.AddPort(1);  // opens, silent
  std::vector<std::string> seen;
  rig.pump.hook = [&] {
    seen.push_back(
        Line(rig.clock.Now(), std::string(rig.comm.PortOpen() ? "open" : "closed") +
                                  " writes=" + std::to_string(rig.serial.AllWritten().size())));
  };
  rig.Start();
  rig.clock.AdvanceTo(5040);  // port 1 done, port 2 (absent) tried
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(kSilentPort1); ++i) {
    const uint64_t t = kSilentPort1[i].start;
    expected.push_back(Line(t, "closed writes=" + std::to_string(i)));
    expected.push_back(Line(t, "open writes=" + std::to_string(i + 1)));
  }
  expected.push_back(Line(5030, "closed writes=8"));  // 56000, refused
  expected.push_back(Line(5040, "closed writes=8"));  // port 2, absent
  EXPECT_EQ(seen, expected);
}

// A burst that ends while the step lets events run: the report arms the timer and sets
// state 3, and the step's own later settings override both.
class ReportDuringPause : public ::testing::Test {
 protected:
  // Lets a burst end inside the pump: the bytes are read by one poll and, with the port
  // object's clock pushed past the silence, the next poll reports them.
  void EndBurstNow(int port, const ByteArray& bytes) {
    rig.serial.Deliver(port, bytes);
    rig.pollTimer.Tick.Raise();
    rig.ticks.skew += 150;
    rig.pollTimer.Tick.Raise();
  }
  Rig rig;
};

TEST_F(ReportDuringPause, AfterTheSendTheAnswerWaitStandsAndTheBytesWaitForTheNextAnswer) {
  rig.serial.AddPort(1).responder = AnswerAt({600}, kReply);
  int pumps = 0;
  bool reported = false;
  rig.pump.hook = [&] {
    if (++pumps != 2) return;  // after the first probe's send
    EndBurstNow(1, {0xEE, 0xEE});
    reported = rig.engine->DetectState() == 3 && rig.replyTimer.Interval() == 300;
  };
  rig.Start();
  rig.clock.AdvanceTo(300);
  EXPECT_TRUE(reported);
  EXPECT_EQ(rig.engine->DetectState(), 2);
  EXPECT_EQ(rig.replyTimer.Interval(), 1450);
  EXPECT_TRUE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.DueAt(), 1750u);

  ASSERT_TRUE(rig.RunToEnd());
  // The attempt at 300 times out; the bytes come with the answer at 600.
  EXPECT_EQ(rig.log[1], Line(1750, "EndDetect(1,300,false)"));
  EXPECT_EQ(rig.log[3].substr(rig.log[3].find(' ') + 1),
            "RecvData(EE EE " + GetHEXString(kReply) + ") COM1@600");
}

TEST_F(ReportDuringPause, BeforeARefusedOpenTheSearchMovesOnToTheNextPort) {
  rig.serial.AddPort(1).responder = AnswerAt({300}, {0x01}, 1400);  // read at the poll at 1700
  int pumps = 0;
  rig.pump.hook = [&] {
    if (++pumps != 3) return;             // between the close and the open of the 600 attempt
    rig.serial.Find(1)->present = false;  // the adapter is pulled
    rig.ticks.skew += 100;
    rig.pollTimer.Tick.Raise();
    EXPECT_EQ(rig.engine->DetectState(), 3);
  };
  rig.Start();
  rig.clock.AdvanceTo(1760);
  EXPECT_EQ(rig.log.back(), Line(1760, "EndDetect(1,600,false)"));
  EXPECT_EQ(rig.engine->DetectState(), 1);
  EXPECT_EQ(rig.replyTimer.Interval(), 10);
  EXPECT_EQ(rig.replyTimer.DueAt(), 1770u);
  rig.clock.AdvanceTo(1770);
  EXPECT_EQ(rig.log.back(), Line(1770, "EndDetect(2,300,false)"));
}

}  // namespace
}  // namespace tqm::detect_test
