#pragma once
// Virtual time for tests: a tick counter that tests advance by hand, timers that fire when
// their interval has passed on it, and actions scheduled at given times (bytes arriving on
// a scripted port). Nothing here sleeps.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace tqm::fakes {

class VirtualClock;

class FakeTimer : public ITimer {
 public:
  explicit FakeTimer(VirtualClock& clock);
  ~FakeTimer() override;
  void SetInterval(int32_t ms) override;
  int32_t Interval() const override { return interval_; }
  void SetEnabled(bool on) override;
  bool Enabled() const override { return enabled_; }

  // Virtual time (ms since the clock's start) of the next tick; only while enabled.
  uint64_t DueAt() const { return due_; }
  int TickCount() const { return ticks_; }

 private:
  friend class VirtualClock;
  void Fire();
  void Arm();

  VirtualClock& clock_;
  int32_t interval_ = 0;
  bool enabled_ = false;
  uint64_t due_ = 0;
  uint64_t arm_seq_ = 0;
  int ticks_ = 0;
};

class VirtualClock : public ITickCounter {
 public:
  // `start` is the tick count at virtual time 0, so tests can place the wrap anywhere.
  explicit VirtualClock(uint32_t start = 0) : start_(start) {}

  uint32_t GetTickCount() override { return static_cast<uint32_t>(start_ + now_); }
  // Virtual milliseconds since the clock was made.
  uint64_t Now() const { return now_; }

  // Runs `action` when virtual time reaches `at` (absolute). Actions due at the same time
  // as a timer run before the timer, so bytes that arrive at t are seen by a poll at t.
  void At(uint64_t at, std::function<void()> action);
  void After(uint64_t delay, std::function<void()> action) { At(now_ + delay, std::move(action)); }

  // Advances virtual time by `ms`, running every due action and timer tick in time order.
  void Advance(uint64_t ms);
  void AdvanceTo(uint64_t at);
  // Advances until `done()` holds or `limit` ms have passed; returns done().
  bool AdvanceUntil(const std::function<bool()>& done, uint64_t limit, uint64_t step = 1);

 private:
  friend class FakeTimer;
  void Register(FakeTimer* t) { timers_.push_back(t); }
  void Unregister(FakeTimer* t);

  uint64_t start_;
  uint64_t now_ = 0;
  uint64_t seq_ = 0;
  std::multimap<uint64_t, std::function<void()>> actions_;
  std::vector<FakeTimer*> timers_;
};

// An event pump that runs nothing by itself (virtual time does not move inside it);
// tests may hook it to see when a state machine lets events run.
class FakeEventPump : public IEventPump {
 public:
  void DoEvents() override {
    ++calls;
    if (hook) hook();
  }
  int calls = 0;
  std::function<void()> hook;
};

}  // namespace tqm::fakes
