#pragma once
// Real time in tests. A test that waits for a real process (the simulator, the gateway, a
// broker) bounds the wait, and a test that checks a time the program keeps allows for what a
// busy machine adds to it. Both are far above what the event takes on a quiet machine; on a
// slower one (a sanitizer build is two to four times slower, a program under Wine starts more
// slowly) they grow by one factor, TQM_TEST_TIME_SCALE, which ./test sets per part. A verdict
// must never hang on the machine's speed: only bounds grow, never what is asserted.

#include <cstdlib>
#include <string>

namespace tqm::test {

// TQM_TEST_TIME_SCALE as a whole number from 1 to 20; 1 when unset or unreadable.
inline int TimeScale() {
  const char* text = std::getenv("TQM_TEST_TIME_SCALE");
  if (!text) return 1;
  char* end = nullptr;
  const long scale = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || scale < 1) return 1;
  return scale > 20 ? 20 : static_cast<int>(scale);
}

// A bound or an allowance of `ms` on a quiet machine, grown by the factor.
inline int ScaledMs(int ms) {
  return ms * TimeScale();
}

}  // namespace tqm::test
