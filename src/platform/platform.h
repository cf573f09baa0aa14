#pragma once
// What the tool's state machines need of the platform: a millisecond tick counter, timers
// and an event pump. The real ones live in the Qt adapters; tests use a virtual clock.

#include <cstdint>

#include "platform/event.h"

namespace tqm {

// A 32-bit millisecond count since some start, wrapping after about 49.7 days.
class ITickCounter {
 public:
  virtual ~ITickCounter() = default;
  virtual uint32_t GetTickCount() = 0;
};

// Milliseconds from `since` to `now` on the wrapping 32-bit counter. Unsigned modular
// subtraction is right across the sign boundary (0x7FFFFFFF -> 0x80000000) and across the
// wrap (0xFFFFFFFF -> 0), as long as less than 2^32 ms (49 days) lie between the two.
inline uint32_t ElapsedMs(uint32_t now, uint32_t since) {
  return now - since;
}

// A user-interface timer. Switching it on starts a fresh interval; setting the interval of
// a running timer also restarts the count. No tick comes while it is off. Every receiver
// attached to Tick runs, in order of attachment, on each tick. Switching on a timer that
// is already on changes nothing: a restart is off, then on (the fakes do the same).
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual void SetInterval(int32_t ms) = 0;
  virtual int32_t Interval() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  Event<> Tick;
};

// Lets pending user-interface events (repaints, ticks, input) run from inside a handler.
class IEventPump {
 public:
  virtual ~IEventPump() = default;
  virtual void DoEvents() = 0;
};

}  // namespace tqm
