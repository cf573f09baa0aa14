/*
 * Virtual time advanced by hand. Each FakeTimer registers with its clock on construction and
 * unregisters in its destructor. AdvanceTo repeatedly runs whichever is earliest: the next
 * scheduled action, or the earliest due enabled timer. An action wins a tie with a timer, and
 * timers due together fire in the order they were armed.
 */
#include "fakes/virtual_clock.h"

#include <algorithm>

namespace tqm::fakes {

FakeTimer::FakeTimer(VirtualClock& clock) : clock_(clock) {
  clock_.Register(this);
}
FakeTimer::~FakeTimer() {
  clock_.Unregister(this);
}

void FakeTimer::Arm() {
  // An interval of 0 or less is treated as 1 ms, so a timer can never fire endlessly at one
  // instant.
  due_ = clock_.now_ + static_cast<uint64_t>(std::max<int32_t>(interval_, 1));
  arm_seq_ = ++clock_.seq_;
}

void FakeTimer::SetInterval(int32_t ms) {
  interval_ = ms;
  if (enabled_) Arm();
}

void FakeTimer::SetEnabled(bool on) {
  // Enabling a timer that is already enabled keeps its due time.
  if (on && !enabled_) {
    enabled_ = true;
    Arm();
  } else if (!on) {
    enabled_ = false;
  }
}

void FakeTimer::Fire() {
  ++ticks_;
  // The timer re-arms before raising Tick, so a handler that disables or re-arms it has the last
  // word.
  Arm();  // periodic; handlers may switch it off or re-arm it
  Tick.Raise();
}

void VirtualClock::Unregister(FakeTimer* t) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

void VirtualClock::At(uint64_t at, std::function<void()> action) {
  actions_.emplace(std::max(at, now_), std::move(action));
}

void VirtualClock::AdvanceTo(uint64_t target) {
  while (true) {
    FakeTimer* next_timer = nullptr;
    for (FakeTimer* t : timers_) {
      if (!t->enabled_ || t->due_ > target) continue;
      if (!next_timer || t->due_ < next_timer->due_ ||
          (t->due_ == next_timer->due_ && t->arm_seq_ < next_timer->arm_seq_)) {
        next_timer = t;
      }
    }
    const bool action_due = !actions_.empty() && actions_.begin()->first <= target;
    if (action_due && (!next_timer || actions_.begin()->first <= next_timer->due_)) {
      auto it = actions_.begin();
      now_ = it->first;
      auto action = std::move(it->second);
      actions_.erase(it);
      action();
      continue;
    }
    if (next_timer) {
      now_ = next_timer->due_;
      next_timer->Fire();
      continue;
    }
    break;
  }
  // Time ends at the target even when nothing was due, and it never moves back.
  now_ = std::max(now_, target);
}

void VirtualClock::Advance(uint64_t ms) {
  AdvanceTo(now_ + ms);
}

bool VirtualClock::AdvanceUntil(const std::function<bool()>& done, uint64_t limit, uint64_t step) {
  const uint64_t end = now_ + limit;
  while (!done() && now_ < end) AdvanceTo(std::min(end, now_ + step));
  return done();
}

}  // namespace tqm::fakes
