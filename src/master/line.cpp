/*
 * Supplies the real-time clock that local lines wait on and the short text form of line settings.
 * SteadyClock returns one Steady instance, built on its first call and shared by every caller
 * after that.
 */
#include "master/line.h"

#include <chrono>
#include <thread>

namespace tqm::master {
namespace {

class Steady : public IClock {
 public:
  Micros Now() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void SleepUntil(Micros until) override {
    const Micros now = Now();
    // A deadline that is already due returns at once, without sleeping.
    if (until > now) std::this_thread::sleep_for(std::chrono::microseconds(until - now));
  }
};

}  // namespace

IClock& SteadyClock() {
  static Steady clock;
  return clock;
}

std::string Describe(const LinkSettings& line) {
  // Any parity not named here is written as 'N'. The data bits are always written as 8, so 19200
  // baud, odd parity and two stop bits give "19200 8O2".
  const char parity = line.parity == ParityKind::Odd     ? 'O'
                      : line.parity == ParityKind::Even  ? 'E'
                      : line.parity == ParityKind::Mark  ? 'M'
                      : line.parity == ParityKind::Space ? 'S'
                                                         : 'N';
  const char* stop = line.stop == StopSize::One ? "1" : line.stop == StopSize::Two ? "2" : "1.5";
  return std::to_string(line.baud) + " 8" + parity + stop;
}

}  // namespace tqm::master
