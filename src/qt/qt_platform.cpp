#include "qt/qt_platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

namespace tqm {

QtTickCounter::QtTickCounter() {
  clock_.start();
  start_ms_ = clock_.msecsSinceReference();
}

uint32_t QtTickCounter::GetTickCount() {
  // The low 32 bits of a 64-bit count: the wrap of a 32-bit millisecond counter.
  return static_cast<uint32_t>(static_cast<uint64_t>(start_ms_ + clock_.elapsed()));
}

QtTimer::QtTimer() {
  // The tool's timers are short (10 ms between detection attempts, 50 ms polls): a coarse
  // timer may be 5 % off, which the precise one avoids at no cost worth counting.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(false);
  timer_.setInterval(1);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Tick.Raise(); });
}

void QtTimer::SetInterval(int32_t ms) {
  interval_ = ms;
  const int effective = std::max<int32_t>(ms, 1);
  if (timer_.isActive()) {
    timer_.start(effective);
  } else {
    timer_.setInterval(effective);
  }
}

void QtTimer::SetEnabled(bool on) {
  if (on && !timer_.isActive()) {
    timer_.start();
  } else if (!on) {
    timer_.stop();
  }
}

void QtEventPump::DoEvents() {
  QCoreApplication::processEvents();
}

WallTime QtWallClock::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  return {now.toMSecsSinceEpoch(), now.offsetFromUtc() / 60};
}

}  // namespace tqm
