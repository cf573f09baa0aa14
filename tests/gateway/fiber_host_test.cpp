// The host that runs many lines on one thread: fibers take turns at their waits, a wait
// never ends early, waits that end close together share a wake, a descriptor's bytes or
// hang-up and a notice from another thread end a wait, and the host ends with its last fiber.

#include "gateway/fiber_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tqm::gateway {
namespace {

using master::Micros;

// The host may wake late on a busy machine; it then serves the waits that are over in the
// order they ended, so the order of the steps holds however late it wakes.
TEST(FiberHost, FibersTakeTurnsAndTheHostEndsWithTheLast) {
  FiberHost host;
  std::vector<std::string> steps;
  const Micros start = master::SteadyClock().Now();
  Fiber* a = nullptr;
  Fiber* b = nullptr;
  a = &host.Add(
      [&] {
        steps.push_back("a1");
        a->SleepUntil(start + 20'000);
        steps.push_back("a2");
      },
      0);
  b = &host.Add(
      [&] {
        steps.push_back("b1");
        b->SleepUntil(start + 5'000);
        steps.push_back("b2");
        b->SleepUntil(std::max(b->Now(), start + 20'000) + 1);
        steps.push_back("b3");
      },
      0);
  host.Start();
  host.Join();  // returns only because the host ends once both bodies have returned
  EXPECT_TRUE(host.Finished());
  EXPECT_EQ(steps, (std::vector<std::string>{"a1", "b1", "b2", "a2", "b3"}));
}

// Both due times are fixed before the host starts, so that however late a busy machine lets
// either fiber run, the later one stays within the earlier one's slack.
TEST(FiberHost, AWaitNeverEndsEarlyAndWaitsWithinTheSlackShareAWake) {
  FiberHost host;
  constexpr Micros kSlack = 10'000;
  const Micros start = master::SteadyClock().Now();
  const Micros early_due = start + 20'000;
  const Micros late_due = start + 25'000;  // within the early one's slack
  Fiber* early = nullptr;
  Fiber* late = nullptr;
  Micros early_woke = 0, late_woke = 0;
  early = &host.Add(
      [&] {
        early->SleepUntil(early_due);
        early_woke = early->Now();
      },
      kSlack);
  late = &host.Add(
      [&] {
        late->SleepUntil(late_due);
        late_woke = late->Now();
      },
      kSlack);
  host.Start();
  host.Join();
  EXPECT_GE(early_woke, early_due);
  EXPECT_GE(late_woke, late_due);
  // The early wait was held for the later one, so one wake served both.
  EXPECT_GE(early_woke, late_due);
}

TEST(FiberHost, ADescriptorsBytesItsHangUpOrTheDeadlineEndAWait) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  FiberHost host;
  Fiber* fiber = nullptr;
  std::vector<Fiber::Woken> woken;
  std::atomic<int> stage{0};
  fiber = &host.Add(
      [&] {
        woken.push_back(fiber->WaitReadable(pipe_ends[0], fiber->Now() + 30'000));
        stage = 1;
        woken.push_back(fiber->WaitReadable(pipe_ends[0], fiber->Now() + 10'000'000));
        char byte = 0;
        ASSERT_EQ(::read(pipe_ends[0], &byte, 1), 1);
        stage = 2;
        woken.push_back(fiber->WaitReadable(pipe_ends[0], fiber->Now() + 10'000'000));
      },
      0);
  host.Start();
  std::thread writer([&] {
    while (stage != 1) std::this_thread::yield();
    ASSERT_EQ(::write(pipe_ends[1], "x", 1), 1);
    while (stage != 2) std::this_thread::yield();
    ::close(pipe_ends[1]);
  });
  host.Join();
  writer.join();
  ::close(pipe_ends[0]);
  EXPECT_EQ(woken, (std::vector<Fiber::Woken>{Fiber::Woken::Deadline, Fiber::Woken::Ready,
                                              Fiber::Woken::HungUp}));
}

TEST(FiberHost, ANoticeFromAnotherThreadEndsAWaitOrTheNextOne) {
  FiberHost host;
  Fiber* fiber = nullptr;
  std::atomic<bool> waiting{false};
  Micros asked = 0, woke = 0, second = 0;
  fiber = &host.Add(
      [&] {
        asked = fiber->Now();
        waiting = true;
        fiber->WaitNotified(asked + 10'000'000);
        woke = fiber->Now();
        // A notice given before the wait: the wait returns at once.
        host.Notify(*fiber);
        fiber->WaitNotified(fiber->Now() + 10'000'000);
        second = fiber->Now();
      },
      0);
  host.Start();
  while (!waiting) std::this_thread::yield();
  host.Notify(*fiber);
  host.Join();
  EXPECT_LT(woke - asked, 5'000'000);
  EXPECT_LT(second - woke, 5'000'000);
}

}  // namespace
}  // namespace tqm::gateway
