#pragma once
// The poll plan of one line: which module's parameter is read next and when, from the
// parameters' intervals and what their last reads gave. Pure and on the line's own clock, so
// a dead module, a slow line and a busy one are tested on virtual time.
//
// Each parameter a module polls is due once per its own interval, counted start to start;
// parameters of one module due together are read back to back, in the order listed. A
// silence ends the module's reads due then (its cycle), so a silent module costs its line
// one timeout per cycle; after two such cycles in a row the module is offline, and each
// cycle is its first due read alone, a probe. The first answer brings it back, with every
// read its silence skipped. The read waiting longest goes first (so a busy line serves the
// module waiting longest first), except that occasional reads (of a parameter read less
// often than the rest of its module, such as a sensor type once an hour) never run two in a
// row while a more frequent read waits: a slow parameter delays a fast one by one exchange
// at most.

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
  std::vector<Micros> intervals;  // one per parameter polled, in the order listed; at least one
};

struct ReadStep {
  std::size_t module = 0;
  std::size_t param = 0;
  friend bool operator==(const ReadStep&, const ReadStep&) = default;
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
  // Every parameter is due at `start`.
  PollPlan(std::vector<PlanModule> modules, Micros start);

  PlanStep Next(Micros now);
  // What the read `step` (the last one Next gave) came to, at `now` (the read's end).
  std::optional<AvailabilityChange> Done(const ReadStep& step, ReadOutcome outcome, Micros now);

  // The line went away: no module can be reached. The changes for the modules that were not
  // offline yet.
  std::vector<AvailabilityChange> LineLost();
  // The line is back: every parameter due at `now`, each module's availability to be found
  // again.
  void LineBack(Micros now);

  Availability AvailabilityOf(std::size_t module) const { return modules_[module].availability; }
  Micros DueAt(std::size_t module, std::size_t param = 0) const {
    return modules_[module].reads[param].due;
  }
  std::size_t Size() const { return modules_.size(); }

 private:
  struct Read {
    Micros interval = 1'000'000;
    Micros due = 0;
    bool skipped = false;  // a silence of its module passed it over
  };
  struct State {
    std::vector<Read> reads;
    Micros fastest = 0;                    // the shortest interval of its reads
    int missed = 0;                        // cycles in a row without an answer
    std::optional<Micros> answered_cycle;  // when the cycle of the last answer was due
    Availability availability = Availability::Unknown;
  };
  // A read given by Next: when it was due and began, and how often it comes.
  struct Picked {
    ReadStep step;
    Micros due = 0;
    Micros start = 0;
    Micros interval = 0;
    bool occasional = false;  // slower than the rest of its module
  };
  Read& ReadOf(const ReadStep& step) { return modules_[step.module].reads[step.param]; }
  static void Advance(Read& read, Micros now);

  std::vector<State> modules_;
  std::optional<Picked> pending_;  // given by Next, not yet Done
  std::optional<Picked> last_;     // the read before, for the occasional reads' rule
};

}  // namespace tqm::gateway
