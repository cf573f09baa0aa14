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

  // Each attempt ends after its answer wait (1200, 600, 300, 150, then 100 ms), the next
  // starts 10 ms later; 56000 is not in the port object's rate table and ends at once.
  std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),    Line(1500, "EndDetect(1,300,false)"),
      Line(1510, "StartDetect(1,600)"),   Line(2110, "EndDetect(1,600,false)"),
      Line(2120, "StartDetect(1,1200)"),  Line(2420, "EndDetect(1,1200,false)"),
      Line(2430, "StartDetect(1,2400)"),  Line(2580, "EndDetect(1,2400,false)"),
      Line(2590, "StartDetect(1,4800)"),  Line(2690, "EndDetect(1,4800,false)"),
      Line(2700, "StartDetect(1,9600)"),  Line(2800, "EndDetect(1,9600,false)"),
      Line(2810, "StartDetect(1,19200)"), Line(2910, "EndDetect(1,19200,false)"),
      Line(2920, "StartDetect(1,38400)"), Line(3020, "EndDetect(1,38400,false)"),
      Line(3030, "StartDetect(1,56000)"), Line(3030, "EndDetect(1,56000,false)"),
  };
  ExpectAbsentPortsThenAllOK(expected, 2, 3040);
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
      Line(1410, "EndDetect(1,600,false)"),
      Line(1420, "StartDetect(1,1200)"),
      Line(1920, "RecvData(" + GetHEXString(kReply) + ") COM1@1200"),
      Line(1920, "EndDetect(1,1200,true)"),
      Line(1920, "AllOK"),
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

// A report after an attempt's wait has ended goes to the attempt that ComPort and the rate
// name when it arrives.
TEST(Search, ReportInTheGapAfterAWaitGivesThatAttemptASecondEndDetect) {
  Rig rig;
  // At 1200 baud (300 ms wait from the open at 2120) an answer read at the poll at 2270
  // is reported at 2420: right after the wait ended there, before the next attempt at 2430.
  rig.serial.AddPort(1).responder = AnswerAt({1200}, kReply, 120);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  const std::vector<std::string> tail = {
      Line(2120, "StartDetect(1,1200)"),
      Line(2420, "EndDetect(1,1200,false)"),
      Line(2720, "RecvData(" + GetHEXString(kReply) + ") COM1@1200"),
      Line(2720, "EndDetect(1,1200,true)"),
      Line(2720, "AllOK"),
  };
  ASSERT_GE(rig.log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - tail.size(), rig.log.end()), tail);
  EXPECT_EQ(rig.log.size(), 4u + tail.size());  // the timed-out 300 and 600 before
}

TEST(Search, ReportAfterTheGapIsTakenAsTheFollowingAttemptsAnswer) {
  Rig rig;
  // A module at 4800: read at the poll at 2640, but the 100 ms wait ends at 2690 and the
  // 9600 attempt opens at 2700; its first poll at 2750 ends the burst.
  rig.serial.AddPort(1).responder = AnswerAt({4800}, kReply);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());

  const std::vector<std::string> tail = {
      Line(2590, "StartDetect(1,4800)"),
      Line(2690, "EndDetect(1,4800,false)"),
      Line(2700, "StartDetect(1,9600)"),
      Line(3050, "RecvData(" + GetHEXString(kReply) + ") COM1@9600"),
      Line(3050, "EndDetect(1,9600,true)"),
      Line(3050, "AllOK"),
  };
  ASSERT_GE(rig.log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(rig.log.end() - tail.size(), rig.log.end()), tail);
  EXPECT_EQ(rig.engine->Baudrate(), 9600);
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
  rig.clock.AdvanceTo(1420);

  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),
      Line(800, "RecvData(" + GetHEXString(kReply) + " 55) COM1@300"),
      Line(800, "EndDetect(1,300,true)"),
      Line(810, "StartDetect(1,600)"),
      Line(1410, "EndDetect(1,600,false)"),
      Line(1420, "StartDetect(1,1200)"),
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
  rig.clock.AdvanceTo(3040);  // port 1 done, port 2 (absent) tried
  const std::vector<std::string> expected = {
      Line(300, "closed writes=0"),  Line(300, "open writes=1"),   // 300
      Line(1510, "closed writes=1"), Line(1510, "open writes=2"),  // 600
      Line(2120, "closed writes=2"), Line(2120, "open writes=3"),  // 1200
      Line(2430, "closed writes=3"), Line(2430, "open writes=4"),  // 2400
      Line(2590, "closed writes=4"), Line(2590, "open writes=5"),  // 4800
      Line(2700, "closed writes=5"), Line(2700, "open writes=6"),  // 9600
      Line(2810, "closed writes=6"), Line(2810, "open writes=7"),  // 19200
      Line(2920, "closed writes=7"), Line(2920, "open writes=8"),  // 38400
      Line(3030, "closed writes=8"),                               // 56000, refused
      Line(3040, "closed writes=8"),                               // port 2, absent
  };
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
  EXPECT_EQ(rig.replyTimer.Interval(), 1200);
  EXPECT_TRUE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.DueAt(), 1500u);

  ASSERT_TRUE(rig.RunToEnd());
  // The attempt at 300 times out; the bytes come with the answer at 600.
  EXPECT_EQ(rig.log[1], Line(1500, "EndDetect(1,300,false)"));
  EXPECT_EQ(rig.log[3].substr(rig.log[3].find(' ') + 1),
            "RecvData(EE EE " + GetHEXString(kReply) + ") COM1@600");
}

TEST_F(ReportDuringPause, BeforeARefusedOpenTheSearchMovesOnToTheNextPort) {
  rig.serial.AddPort(1).responder = AnswerAt({300}, {0x01}, 1120);  // read at the poll at 1450
  int pumps = 0;
  rig.pump.hook = [&] {
    if (++pumps != 3) return;             // between the close and the open of the 600 attempt
    rig.serial.Find(1)->present = false;  // the adapter is pulled
    rig.ticks.skew += 100;
    rig.pollTimer.Tick.Raise();
    EXPECT_EQ(rig.engine->DetectState(), 3);
  };
  rig.Start();
  rig.clock.AdvanceTo(1510);
  EXPECT_EQ(rig.log.back(), Line(1510, "EndDetect(1,600,false)"));
  EXPECT_EQ(rig.engine->DetectState(), 1);
  EXPECT_EQ(rig.replyTimer.Interval(), 10);
  EXPECT_EQ(rig.replyTimer.DueAt(), 1520u);
  rig.clock.AdvanceTo(1520);
  EXPECT_EQ(rig.log.back(), Line(1520, "EndDetect(2,300,false)"));
}

}  // namespace
}  // namespace tqm::detect_test
