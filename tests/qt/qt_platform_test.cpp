// The Qt adapters of the platform interfaces, driven by the real event loop.
#include "qt/qt_platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <string>

#include "wait_until.h"

namespace tqm {
namespace {

TEST(QtTimer, EveryReceiverRunsInOrderOfAttachmentOnEachTick) {
  QtTimer timer;
  std::string order;
  ScopedConnection a(timer.Tick, [&] { order += 'a'; });
  ScopedConnection b(timer.Tick, [&] { order += 'b'; });
  timer.SetInterval(5);
  EXPECT_FALSE(timer.Enabled()) << "a new timer is off";
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return order.size() >= 4; }));
  EXPECT_EQ(order.substr(0, 4), "abab");
  EXPECT_EQ(timer.Interval(), 5);
}

TEST(QtTimer, NoTickWhileOffAndAHandlerMaySwitchItOff) {
  QtTimer timer;
  QtTimer other;
  int ticks = 0;
  int other_ticks = 0;
  ScopedConnection count(timer.Tick, [&] {
    ++ticks;
    timer.SetEnabled(false);  // the one-shot use of the tool's timers
  });
  ScopedConnection count_other(other.Tick, [&] { ++other_ticks; });
  timer.SetInterval(1);
  other.SetInterval(1);
  timer.SetEnabled(true);
  other.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
  EXPECT_FALSE(timer.Enabled());
  // Many ticks of a twin timer later, the switched-off one has stayed silent.
  const int seen = other_ticks;
  ASSERT_TRUE(WaitUntil([&] { return other_ticks >= seen + 20; }));
  EXPECT_EQ(ticks, 1);
}

TEST(QtTimer, SettingTheIntervalKeepsARunningTimerRunning) {
  QtTimer timer;
  int ticks = 0;
  ScopedConnection count(timer.Tick, [&] { ++ticks; });
  timer.SetInterval(60000);
  timer.SetEnabled(true);
  timer.SetInterval(0);  // restarts the count with the new interval, floored at 1 ms
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 0);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
  timer.SetEnabled(true);  // already on: stays on
  EXPECT_TRUE(timer.Enabled());
}

TEST(QtTickCounter, CountsMillisecondsOfTheMonotonicClockIn32Bits) {
  QtTickCounter ticks;
  QElapsedTimer reference;
  reference.start();
  // Between two readings of the clock, to the millisecond (each is rounded down), however
  // long the machine keeps this thread from running between them.
  const auto clock = [&] { return static_cast<uint32_t>(reference.msecsSinceReference()); };
  const uint32_t before = clock();
  const uint32_t first = ticks.GetTickCount();
  const uint32_t after = clock();
  EXPECT_LE(ElapsedMs(first + 1, before), ElapsedMs(after, before) + 2)
      << "read " << first << " between " << before << " and " << after;
  QTimer later;
  later.setTimerType(Qt::PreciseTimer);
  later.setSingleShot(true);
  bool fired = false;
  QObject::connect(&later, &QTimer::timeout, [&] { fired = true; });
  later.start(30);
  ASSERT_TRUE(WaitUntil([&] { return fired; }));
  EXPECT_GE(ElapsedMs(ticks.GetTickCount(), first), 25u);
}

TEST(QtEventPump, DoEventsRunsPendingEvents) {
  QtEventPump pump;
  QObject receiver;
  bool ran = false;
  QMetaObject::invokeMethod(
      &receiver, [&] { ran = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(ran);
  pump.DoEvents();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tqm
