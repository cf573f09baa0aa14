#pragma once
// The poll plan of one line: which module's parameter is read next and when, from the
// modules' intervals and what their last reads gave. Pure and on the line's own clock, so a
// dead module, a slow line and a busy one are tested on virtual time.
//
// Each module has a cycle: its parameters read back to back, one cycle per interval,
// counted start to start. A cycle in which the module answers nothing ends at its first
// silence, so a silent module costs its line one timeout per cycle. After two such cycles
// in a row the module is offline; an offline module's cycle is its first read alone, a
// probe, and the first answer brings it back with the rest of that cycle. When a line
// cannot keep up, the module waiting longest goes first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "master/line.h"

namespace tqm::gateway {

using master::Micros;

enum class Availability : uint8_t { Unknown, Online, Offline };

// Two cycles without an answer make a module offline.
inline constexpr int kMissedCyclesOffline = 2;

struct PlanModule {
  uint8_t station = 0;
  std::size_t reads = 0;  // parameters per cycle, at least 1
  Micros interval = 1'000'000;
};

struct ReadStep {
  std::size_t module = 0;
  std::size_t param = 0;
};
struct WaitStep {
  Micros until = 0;
};
using PlanStep = std::variant<ReadStep, WaitStep>;

// An answer of any kind (a value, an exception, a damaged reply, a sensor fault) shows the
// module is there; only silence counts against it.
enum class ReadOutcome : uint8_t { Answered, NoAnswer };

struct AvailabilityChange {
  std::size_t module = 0;
  Availability now = Availability::Unknown;
};

class PollPlan {
 public:
  // Every module is due at `start`.
  PollPlan(std::vector<PlanModule> modules, Micros start);

  PlanStep Next(Micros now);
  // What the read `step` (the last one Next gave) came to.
  std::optional<AvailabilityChange> Done(const ReadStep& step, ReadOutcome outcome);

  // The line went away: no module can be reached. The changes for the modules that were not
  // offline yet.
  std::vector<AvailabilityChange> LineLost();
  // The line is back: every module due at `now`, its availability to be found again.
  void LineBack(Micros now);

  Availability AvailabilityOf(std::size_t module) const { return modules_[module].availability; }
  Micros DueAt(std::size_t module) const { return modules_[module].due; }
  std::size_t Size() const { return modules_.size(); }

 private:
  struct State {
    PlanModule config;
    Micros due = 0;
    std::optional<std::size_t> cursor;  // the next read of a cycle under way
    bool answered = false;              // something answered in the cycle under way
    int missed = 0;                     // cycles in a row without an answer
    Availability availability = Availability::Unknown;
  };
  std::optional<AvailabilityChange> EndCycle(std::size_t module);

  std::vector<State> modules_;
  std::optional<std::size_t> current_;  // the module whose cycle is under way
};

}  // namespace tqm::gateway
