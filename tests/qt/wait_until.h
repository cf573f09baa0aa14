#pragma once
// Waiting on the real event loop for a condition, with a bound; nothing sleeps a fixed time.

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace tqm {

// Runs the event loop until `done()` holds or `limit_ms` have passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int limit_ms = 5000) {
  bool met = done();  // asked once per check: it may consume what it looks for
  if (met) return true;
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (!met && done()) {
      met = true;
      loop.quit();
    }
  });
  QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
  check.start();
  loop.exec();
  return met;
}

}  // namespace tqm
