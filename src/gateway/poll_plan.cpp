#include "gateway/poll_plan.h"

#include <algorithm>
#include <tuple>

namespace tqm::gateway {

PollPlan::PollPlan(std::vector<PlanModule> modules, Micros start) {
  modules_.reserve(modules.size());
  for (PlanModule& config : modules) {
    if (config.intervals.empty()) config.intervals.push_back(1'000'000);
    State state;
    for (const Micros interval : config.intervals) {
      state.reads.push_back(Read{std::max<Micros>(interval, 1), start, false});
    }
    state.fastest =
        std::min_element(state.reads.begin(), state.reads.end(), [](const Read& a, const Read& b) {
          return a.interval < b.interval;
        })->interval;
    modules_.push_back(std::move(state));
  }
}

// Intervals count from start to start; a read that fell more than an interval behind (a busy
// line, a line that was away) starts afresh rather than catching up in a burst.
void PollPlan::Advance(Read& read, Micros now) {
  read.due += read.interval;
  if (read.due < now) read.due = now;
}

PlanStep PollPlan::Next(Micros now) {
  if (pending_) return pending_->step;
  // The earliest due first; on a tie the module listed first, then its parameter listed
  // first, so that a module's reads due together go back to back.
  std::optional<ReadStep> first;
  std::optional<ReadStep> faster;  // waited through an occasional read already
  Micros earliest = now + 3'600'000'000;
  auto before = [this](const ReadStep& a, const ReadStep& b) {
    return std::tuple(ReadOf(a).due, a.module, a.param) <
           std::tuple(ReadOf(b).due, b.module, b.param);
  };
  for (std::size_t m = 0; m < modules_.size(); ++m) {
    for (std::size_t p = 0; p < modules_[m].reads.size(); ++p) {
      const ReadStep step{m, p};
      const Read& read = ReadOf(step);
      earliest = std::min(earliest, read.due);
      if (read.due > now) continue;
      if (!first || before(step, *first)) first = step;
      if (last_ && last_->occasional && read.interval < last_->interval &&
          read.due <= last_->start && (!faster || before(step, *faster))) {
        faster = step;
      }
    }
  }
  if (!first) return WaitStep{earliest};
  ReadStep chosen = *first;
  // A more frequent read that was due before the last (occasional) one began goes before
  // another slower one: an occasional read delays it by that one exchange at most.
  if (faster && ReadOf(*faster).interval < ReadOf(*first).interval) chosen = *faster;
  Read& read = ReadOf(chosen);
  pending_ =
      Picked{chosen, read.due, now, read.interval, read.interval > modules_[chosen.module].fastest};
  Advance(read, now);
  return chosen;
}

std::optional<AvailabilityChange> PollPlan::Done(const ReadStep& step, ReadOutcome outcome,
                                                 Micros now) {
  if (!pending_ || !(pending_->step == step)) return std::nullopt;
  const Picked picked = *pending_;
  pending_.reset();
  last_ = picked;
  State& m = modules_[step.module];
  if (outcome == ReadOutcome::NoAnswer) {
    // The cycle ends here: the module's other reads due by now are passed over, to come
    // again no sooner than this one does.
    const Micros next = ReadOf(step).due;
    for (std::size_t p = 0; p < m.reads.size(); ++p) {
      Read& other = m.reads[p];
      if (p == step.param || other.due > now) continue;
      other.skipped = true;
      other.due = std::max(other.due + other.interval, next);
    }
    // A cycle in which something answered is not a silent one.
    if (m.answered_cycle == picked.due) return std::nullopt;
    ++m.missed;
    if (m.missed >= kMissedCyclesOffline && m.availability != Availability::Offline) {
      m.availability = Availability::Offline;
      return AvailabilityChange{step.module, Availability::Offline};
    }
    return std::nullopt;
  }
  // Back after a silence: what the silence passed over is due with this read's cycle.
  for (Read& other : m.reads) {
    if (!other.skipped) continue;
    other.skipped = false;
    other.due = std::min(other.due, picked.due);
  }
  m.missed = 0;
  m.answered_cycle = picked.due;
  if (m.availability == Availability::Online) return std::nullopt;
  m.availability = Availability::Online;
  return AvailabilityChange{step.module, Availability::Online};
}

std::vector<AvailabilityChange> PollPlan::LineLost() {
  std::vector<AvailabilityChange> changes;
  pending_.reset();
  last_.reset();
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    State& m = modules_[i];
    if (m.availability != Availability::Offline) {
      m.availability = Availability::Offline;
      changes.push_back({i, Availability::Offline});
    }
  }
  return changes;
}

void PollPlan::LineBack(Micros now) {
  pending_.reset();
  last_.reset();
  for (State& m : modules_) {
    for (Read& read : m.reads) {
      read.due = now;
      read.skipped = false;
    }
    m.missed = 0;
    m.answered_cycle.reset();
  }
}

}  // namespace tqm::gateway
