// Binding, starting and releasing the engine, and reports that come outside an attempt.

#include <gtest/gtest.h>

#include <functional>

#include "detect_rig.h"

namespace tqm::detect_test {
namespace {

const ByteArray kAnswer = {0x00, 0x03, 0x02, 0x12, 0x34};

TEST(Binding, InitCommClosesTheOwnersPortAndTheFirstAttemptComes300msAfterStart) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
  rig.replyTimer.SetInterval(50);
  rig.replyTimer.SetEnabled(true);
  rig.clock.AdvanceTo(1000);

  rig.engine->InitComm(rig.comm, rig.replyTimer, rig.probe);
  EXPECT_FALSE(rig.comm.PortOpen());
  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.Interval(), 300);
  EXPECT_EQ(rig.engine->DetectState(), 0);
  EXPECT_EQ(rig.engine->ComPort(), 0);
  EXPECT_EQ(rig.engine->BaudIndex(), -1);
  EXPECT_EQ(rig.comm.OnComm.ListenerCount(), 2u);  // the owner and the engine
  EXPECT_EQ(rig.comm.OnSend.ListenerCount(), 1u);
  EXPECT_EQ(rig.replyTimer.Tick.ListenerCount(), 2u);

  // Bound but not started: a tick in state 0 only switches the timer off.
  rig.replyTimer.SetEnabled(true);
  rig.clock.AdvanceTo(2000);
  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.engine->DetectState(), 0);
  EXPECT_TRUE(rig.log.empty());

  rig.engine->StartAutoDetect();
  EXPECT_EQ(rig.engine->DetectState(), 1);
  rig.clock.AdvanceTo(2299);
  EXPECT_TRUE(rig.log.empty());
  rig.clock.AdvanceTo(2300);
  ASSERT_EQ(rig.log.size(), 1u);
  EXPECT_EQ(rig.log[0], Line(2300, "StartDetect(1,300)"));
  // The engine opens the port itself: 300 baud, no parity, one stop bit.
  EXPECT_TRUE(rig.comm.PortOpen());
  EXPECT_EQ(rig.serial.Find(1)->baud, 300);
}

TEST(Binding, ReleasedMidSearchTheEngineStopsListeningAndRestoresNothing) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer, 500);
  rig.Start();
  rig.clock.AdvanceTo(600);  // waiting for an answer to the first probe
  ASSERT_TRUE(rig.comm.PortOpen());

  rig.engine.reset();
  EXPECT_EQ(rig.comm.OnComm.ListenerCount(), 1u);
  EXPECT_EQ(rig.comm.OnSend.ListenerCount(), 0u);
  EXPECT_EQ(rig.replyTimer.Tick.ListenerCount(), 1u);
  // Left as the last step put them: the port open, the timer on with the answer wait.
  EXPECT_TRUE(rig.comm.PortOpen());
  EXPECT_TRUE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.replyTimer.Interval(), 1450);

  // The answer still comes and is reported, to the owner only.
  rig.clock.AdvanceTo(5000);
  EXPECT_EQ(rig.comm.DataLen(), static_cast<int32_t>(kAnswer.size()));
  EXPECT_EQ(rig.log.size(), 1u);
}

// The window releases the engine inside AllOK; nothing may touch the engine after a
// receiver that releases it returns, whichever event or pause it was.
TEST(Binding, ReleasingTheEngineInsideItsOwnEventsIsSafe) {
  struct Row {
    const char* what;
    std::function<void(Rig&)> setup;
    // Connects `release` to the event under test.
    std::function<void(Rig&, std::function<void()>)> hook;
    const char* lastLine;  // the event at which the engine went
  };
  const Row rows[] = {
      {"AllOK after the ports ran out", [](Rig&) {},
       [](Rig& r, std::function<void()> f) { r.engine->AllOK.Connect(f); }, "460 AllOK"},
      {"AllOK after an answer",
       [](Rig& r) { r.serial.AddPort(1).responder = AnswerAt({300}, kAnswer); },
       [](Rig& r, std::function<void()> f) { r.engine->AllOK.Connect(f); }, "800 AllOK"},
      {"RecvData", [](Rig& r) { r.serial.AddPort(1).responder = AnswerAt({300}, kAnswer); },
       [](Rig& r, std::function<void()> f) {
         r.engine->RecvData.Connect([f](ByteArray&, bool& more) {
           more = true;
           f();
         });
       },
       "800 RecvData(00 03 02 12 34) COM1@300"},
      {"EndDetect after an answer",
       [](Rig& r) { r.serial.AddPort(1).responder = AnswerAt({300}, kAnswer); },
       [](Rig& r, std::function<void()> f) {
         r.engine->EndDetect.Connect([f](int32_t, int32_t, bool) { f(); });
       },
       "800 EndDetect(1,300,true)"},
      {"EndDetect after a wait", [](Rig& r) { r.serial.AddPort(1); },
       [](Rig& r, std::function<void()> f) {
         r.engine->EndDetect.Connect([f](int32_t, int32_t, bool) { f(); });
       },
       "1750 EndDetect(1,300,false)"},
      {"EndDetect of a refused open", [](Rig&) {},
       [](Rig& r, std::function<void()> f) {
         r.engine->EndDetect.Connect([f](int32_t, int32_t, bool) { f(); });
       },
       "300 EndDetect(1,300,false)"},
      {"StartDetect", [](Rig& r) { r.serial.AddPort(1); },
       [](Rig& r, std::function<void()> f) {
         r.engine->StartDetect.Connect([f](int32_t, int32_t) { f(); });
       },
       "300 StartDetect(1,300)"},
      {"the pause after the send (the window closed meanwhile)",
       [](Rig& r) { r.serial.AddPort(1); },
       [](Rig& r, std::function<void()> f) {
         r.pump.hook = [&r, f] {
           if (r.pump.calls == 2) f();
         };
       },
       "300 StartDetect(1,300)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Rig rig;
    row.setup(rig);
    std::size_t logAtRelease = 0;
    row.hook(rig, [&rig, &logAtRelease] {
      logAtRelease = rig.log.size();
      rig.engine.reset();
    });
    rig.Start();
    const std::size_t writes = [&] {
      rig.clock.AdvanceUntil([&] { return !rig.engine; }, 10000, 10);
      return rig.serial.AllWritten().size();
    }();
    ASSERT_FALSE(rig.engine);
    EXPECT_EQ(rig.log.size(), logAtRelease);
    EXPECT_EQ(rig.log.back(), row.lastLine);
    EXPECT_EQ(rig.comm.OnComm.ListenerCount(), 1u);
    EXPECT_EQ(rig.replyTimer.Tick.ListenerCount(), 1u);

    rig.clock.Advance(20000);
    EXPECT_EQ(rig.log.size(), logAtRelease);
    EXPECT_EQ(rig.serial.AllWritten().size(), writes);
  }
}

TEST(Binding, AfterAllOKTheTimerIsOffAndThePortClosed) {
  // What the window finds when it releases the engine at AllOK.
  for (bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "ended at an answer" : "ports ran out");
    Rig rig;
    if (answer) rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
    bool timerOn = true, portOpen = true;
    int32_t interval = 0;
    rig.engine->AllOK.Connect([&] {
      timerOn = rig.replyTimer.Enabled();
      portOpen = rig.comm.PortOpen();
      interval = rig.replyTimer.Interval();
      rig.engine.reset();
    });
    rig.Start();
    rig.clock.Advance(20000);
    EXPECT_FALSE(rig.engine);
    EXPECT_FALSE(timerOn);
    EXPECT_FALSE(portOpen);
    EXPECT_EQ(interval, answer ? 300 : 10);
    EXPECT_EQ(rig.replyTimer.Interval(), interval);  // nothing restored it
  }
}

TEST(Binding, StartAutoDetectFromInsideRecvDataStartsAgainAtPortOne) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
  bool restarted = false;
  rig.engine->RecvData.Connect([&](ByteArray&, bool&) {
    if (std::exchange(restarted, true)) return;
    rig.engine->StartAutoDetect();
  });
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());
  // The restarted search leaves the interrupted attempt without its EndDetect.
  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),     Line(800, "RecvData(00 03 02 12 34) COM1@300"),
      Line(1100, "StartDetect(1,300)"),    Line(1600, "RecvData(00 03 02 12 34) COM1@300"),
      Line(1600, "EndDetect(1,300,true)"), Line(1600, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);
}

// Bytes that were still arriving on the owner's port when the search took it over.
class StaleBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
    ASSERT_EQ(rig.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
    rig.serial.DeliverAt(1, 20, kStale);
    rig.clock.AdvanceTo(60);  // read at the poll at 50; the burst ends at the poll at 200
    ASSERT_EQ(rig.comm.DataLen(), 3);
  }
  const ByteArray kStale = {0xAA, 0xBB, 0xCC};
  Rig rig;
};

TEST_F(StaleBytes, BeforeTheStartTheyStayWithTheOwner) {
  rig.engine->InitComm(rig.comm, rig.replyTimer, rig.probe);
  rig.clock.AdvanceTo(1000);
  EXPECT_EQ(rig.comm.DataLen(), 3);
  EXPECT_EQ(rig.engine->DetectState(), 0);
  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_TRUE(rig.log.empty());
}

TEST_F(StaleBytes, AReportBeforeTheFirstAttemptDeliversNothingAndTheAnswerHoldsOnlyItsOwnBytes) {
  rig.Start();
  rig.clock.AdvanceTo(250);  // past the stale report at 200
  EXPECT_EQ(rig.comm.DataLen(), 0);
  EXPECT_EQ(rig.engine->DetectState(), 1);
  EXPECT_EQ(rig.replyTimer.DueAt(), 360u);  // the first attempt keeps its time
  EXPECT_TRUE(rig.log.empty());

  ASSERT_TRUE(rig.RunToEnd());
  const std::vector<std::string> expected = {
      Line(360, "StartDetect(1,300)"),
      Line(860, "RecvData(00 03 02 12 34) COM1@300"),
      Line(860, "EndDetect(1,300,true)"),
      Line(860, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);
}

TEST_F(StaleBytes, BytesReportedAndNotYetTakenAreNotPartOfTheFirstAnswer) {
  // The search starts while the owner's reply timer still runs for a reported reply.
  rig.clock.AdvanceTo(250);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());
  const std::vector<std::string> expected = {
      Line(550, "StartDetect(1,300)"),
      Line(1050, "RecvData(00 03 02 12 34) COM1@300"),
      Line(1050, "EndDetect(1,300,true)"),
      Line(1050, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);
}

TEST(Binding, BytesReadBeforeTheFirstAttemptAreDropped) {
  Rig rig;
  rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
  rig.Start();
  // The owner's open button stays usable during a search: the port opens before the first
  // attempt and a module speaks (read at 70, reported at 220).
  rig.clock.AdvanceTo(20);
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
  rig.serial.DeliverAt(1, 30, {0xAA, 0xBB});
  rig.clock.AdvanceTo(250);
  EXPECT_EQ(rig.comm.DataLen(), 0);
  EXPECT_EQ(rig.engine->DetectState(), 1);
  EXPECT_EQ(rig.replyTimer.DueAt(), 300u);

  ASSERT_TRUE(rig.RunToEnd());
  const std::vector<std::string> expected = {
      Line(300, "StartDetect(1,300)"),
      Line(800, "RecvData(00 03 02 12 34) COM1@300"),
      Line(800, "EndDetect(1,300,true)"),
      Line(800, "AllOK"),
  };
  EXPECT_EQ(rig.log, expected);
}

TEST(Binding, AfterAllOKThePortsReportsAreTheOwnersAgain) {
  Rig rig;  // the owner keeps the engine this time
  rig.serial.AddPort(1).responder = AnswerAt({300}, kAnswer);
  rig.Start();
  ASSERT_TRUE(rig.RunToEnd());
  const auto events = rig.log.size();

  // The owner opens the port again and a module speaks.
  ASSERT_EQ(rig.comm.OpenComm(1, 9600, 0, 0), cComm::kOpenOk);
  rig.serial.Deliver(1, {0x01, 0x02});
  rig.clock.Advance(2000);
  EXPECT_EQ(rig.comm.DataLen(), 2);  // not taken by the engine
  EXPECT_EQ(rig.log.size(), events);
  EXPECT_FALSE(rig.replyTimer.Enabled());
  EXPECT_EQ(rig.engine->DetectState(), 3);
}

TEST(Binding, ALongProbeAtASlowRateWaitsAtMostTheBound) {
  Rig rig;
  rig.serial.AddPort(1);
  rig.probe.assign(1000, 0x55);  // 150 s at 300 baud by the rule
  rig.Start();
  rig.clock.AdvanceTo(300);
  EXPECT_EQ(rig.engine->DetectState(), 2);
  EXPECT_EQ(rig.replyTimer.Interval(), kMaxAnswerWaitMs);
  rig.clock.AdvanceTo(300 + kMaxAnswerWaitMs);
  EXPECT_EQ(rig.log.back(), Line(300 + kMaxAnswerWaitMs, "EndDetect(1,300,false)"));
}

}  // namespace
}  // namespace tqm::detect_test
