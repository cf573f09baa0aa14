#pragma once
// The platform interfaces on Qt, without widgets: the tick counter, user-interface timers
// and the event pump. All of them belong to the thread that runs the Qt event loop.

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>

#include "platform/platform.h"
#include "platform/wall_clock.h"

namespace tqm {

// Milliseconds of the monotonic clock (since system start on Linux), as a 32-bit count
// that wraps after about 49.7 days.
class QtTickCounter : public ITickCounter {
 public:
  QtTickCounter();
  uint32_t GetTickCount() override;

 private:
  QElapsedTimer clock_;
  qint64 start_ms_ = 0;
};

// A periodic timer. Switching it on starts a fresh interval (switching on a timer that is
// already on changes nothing); setting the interval of a running timer restarts the count.
// Intervals below 1 ms count as 1 ms, so a timer never fires at every turn of the loop.
class QtTimer : public ITimer {
 public:
  QtTimer();
  void SetInterval(int32_t ms) override;
  int32_t Interval() const override { return interval_; }
  void SetEnabled(bool on) override;
  bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  int32_t interval_ = 0;
};

// The calendar clock with the local zone's offset at each moment.
class QtWallClock : public IWallClock {
 public:
  WallTime Now() override;
};

class QtEventPump : public IEventPump {
 public:
  void DoEvents() override;
};

}  // namespace tqm
