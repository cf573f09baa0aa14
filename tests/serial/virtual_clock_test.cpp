// The virtual-time fakes every state machine is tested on: timers with the effects the
// window platform gives (a fresh interval at switch-on, no tick while off, several
// receivers), scheduled actions, and a 32-bit tick counter that can start near its wrap.

#include "fakes/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tqm::fakes {
namespace {

using ::testing::ElementsAre;

struct TickLog {
  explicit TickLog(FakeTimer& timer, VirtualClock& clock) {
    timer.Tick.Connect([this, &clock] { at.push_back(clock.Now()); });
  }
  std::vector<uint64_t> at;
};

TEST(FakeTimer, TicksEveryIntervalFromSwitchOnAndNeverWhileOff) {
  VirtualClock clock;
  FakeTimer timer(clock);
  TickLog log(timer, clock);
  timer.SetInterval(50);
  clock.Advance(500);
  EXPECT_TRUE(log.at.empty());  // never switched on

  clock.AdvanceTo(1000);
  timer.SetEnabled(true);
  clock.AdvanceTo(1160);
  timer.SetEnabled(false);
  clock.AdvanceTo(2000);
  EXPECT_THAT(log.at, ElementsAre(1050, 1100, 1150));
  EXPECT_EQ(timer.TickCount(), 3);
}

TEST(FakeTimer, SwitchingOffAndOnStartsAFreshInterval) {
  VirtualClock clock;
  FakeTimer timer(clock);
  TickLog log(timer, clock);
  timer.SetInterval(300);
  timer.SetEnabled(true);
  clock.AdvanceTo(250);
  timer.SetEnabled(false);
  timer.SetEnabled(true);  // the reply timer's restart
  clock.AdvanceTo(600);
  EXPECT_THAT(log.at, ElementsAre(550));
}

// Switching on a timer that is already on is no restart; only off-then-on is.
TEST(FakeTimer, SwitchingOnARunningTimerKeepsItsCount) {
  VirtualClock clock;
  FakeTimer timer(clock);
  TickLog log(timer, clock);
  timer.SetInterval(100);
  timer.SetEnabled(true);
  clock.AdvanceTo(70);
  timer.SetEnabled(true);
  clock.AdvanceTo(100);
  EXPECT_THAT(log.at, ElementsAre(100));
}

TEST(FakeTimer, NewIntervalOnARunningTimerCountsFromNow) {
  VirtualClock clock;
  FakeTimer timer(clock);
  TickLog log(timer, clock);
  timer.SetInterval(50);
  timer.SetEnabled(true);
  clock.AdvanceTo(60);
  timer.SetInterval(101);
  clock.AdvanceTo(400);
  EXPECT_THAT(log.at, ElementsAre(50, 161, 262, 363));
}

// One-shot use: the handler switches its timer off first thing and it stays silent.
TEST(FakeTimer, HandlerThatSwitchesItsTimerOffGetsOneTick) {
  VirtualClock clock;
  FakeTimer timer(clock);
  int ticks = 0;
  timer.Tick.Connect([&] {
    timer.SetEnabled(false);
    ++ticks;
  });
  timer.SetInterval(10);
  timer.SetEnabled(true);
  clock.Advance(1000);
  EXPECT_EQ(ticks, 1);
}

TEST(FakeTimer, EveryReceiverOfOneTimerGetsEachTick) {
  VirtualClock clock;
  FakeTimer timer(clock);
  std::vector<std::string> heard;
  timer.Tick.Connect([&] { heard.push_back("window"); });
  timer.Tick.Connect([&] { heard.push_back("engine"); });
  timer.SetInterval(300);
  timer.SetEnabled(true);
  clock.Advance(600);
  EXPECT_THAT(heard, ElementsAre("window", "engine", "window", "engine"));
}

// Two timers due at the same moment tick in the order they were armed; an action due then
// runs before both, so bytes that arrive at t are seen by a poll at t.
TEST(VirtualClock, ActionsRunBeforeTimersDueAtTheSameTime) {
  VirtualClock clock;
  FakeTimer first(clock), second(clock);
  std::vector<std::string> order;
  second.Tick.Connect([&] { order.push_back("second"); });
  first.Tick.Connect([&] { order.push_back("first"); });
  first.SetInterval(100);
  second.SetInterval(100);
  first.SetEnabled(true);
  second.SetEnabled(true);
  clock.At(100, [&] { order.push_back("action"); });
  clock.AdvanceTo(100);
  EXPECT_THAT(order, ElementsAre("action", "first", "second"));
  EXPECT_EQ(clock.Now(), 100u);
}

TEST(VirtualClock, TickCounterStartsWhereAskedAndWrapsAt32Bits) {
  VirtualClock clock(0xFFFFFFF0u);
  EXPECT_EQ(clock.GetTickCount(), 0xFFFFFFF0u);
  clock.Advance(0x10);
  EXPECT_EQ(clock.GetTickCount(), 0u);
  clock.Advance(5);
  EXPECT_EQ(clock.GetTickCount(), 5u);
  EXPECT_EQ(clock.Now(), 0x15u);
}

// Elapsed milliseconds on the wrapping counter, across the sign boundary and the wrap.
TEST(ElapsedMs, IsTheForwardDistanceModulo2To32) {
  struct Row {
    uint32_t since, now, elapsed;
  } rows[] = {
      {1000, 1101, 101},
      {0x7FFFFFCEu, 0x80000032u, 100},  // across the sign boundary
      {0x7FFFFFFFu, 0x80000000u, 1},
      {0xFFFFFFCEu, 0x00000033u, 101},  // across the wrap
      {0xFFFFFFFFu, 0x00000000u, 1},
      {5, 5, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.since << " -> " << r.now);
    EXPECT_EQ(ElapsedMs(r.now, r.since), r.elapsed);
    VirtualClock clock(r.since);
    const uint32_t stamp = clock.GetTickCount();
    clock.Advance(r.elapsed);
    EXPECT_EQ(clock.GetTickCount(), r.now);
    EXPECT_EQ(ElapsedMs(clock.GetTickCount(), stamp), r.elapsed);
  }
}

}  // namespace
}  // namespace tqm::fakes
