#include "gateway/poll_plan.h"

#include <algorithm>

namespace tqm::gateway {

PollPlan::PollPlan(std::vector<PlanModule> modules, Micros start) {
  modules_.reserve(modules.size());
  for (PlanModule& config : modules) {
    config.reads = std::max<std::size_t>(config.reads, 1);
    config.interval = std::max<Micros>(config.interval, 1);
    State state;
    state.config = config;
    state.due = start;
    modules_.push_back(state);
  }
}

PlanStep PollPlan::Next(Micros now) {
  if (!current_) {
    if (modules_.empty()) return WaitStep{now + 3'600'000'000};
    // The earliest due first; on a tie the one listed first.
    const auto next = std::min_element(modules_.begin(), modules_.end(),
                                       [](const State& a, const State& b) { return a.due < b.due; });
    if (next->due > now) return WaitStep{next->due};
    // Intervals count from start to start; a module that fell more than an interval behind
    // (a busy line, a line that was away) starts afresh rather than catching up in a burst.
    next->due += next->config.interval;
    if (next->due < now) next->due = now;
    next->cursor = 0;
    next->answered = false;
    current_ = static_cast<std::size_t>(next - modules_.begin());
  }
  return ReadStep{*current_, *modules_[*current_].cursor};
}

std::optional<AvailabilityChange> PollPlan::Done(const ReadStep& step, ReadOutcome outcome) {
  if (!current_ || *current_ != step.module) return std::nullopt;
  State& m = modules_[step.module];
  if (outcome == ReadOutcome::NoAnswer) return EndCycle(step.module);
  m.answered = true;
  m.missed = 0;
  std::optional<AvailabilityChange> change;
  if (m.availability != Availability::Online) {
    m.availability = Availability::Online;
    change = AvailabilityChange{step.module, Availability::Online};
  }
  if (++*m.cursor >= m.config.reads) EndCycle(step.module);
  return change;
}

std::optional<AvailabilityChange> PollPlan::EndCycle(std::size_t module) {
  State& m = modules_[module];
  m.cursor.reset();
  current_.reset();
  if (m.answered) return std::nullopt;
  ++m.missed;
  if (m.missed >= kMissedCyclesOffline && m.availability != Availability::Offline) {
    m.availability = Availability::Offline;
    return AvailabilityChange{module, Availability::Offline};
  }
  return std::nullopt;
}

std::vector<AvailabilityChange> PollPlan::LineLost() {
  std::vector<AvailabilityChange> changes;
  current_.reset();
  for (std::size_t i = 0; i < modules_.size(); ++i) {
    State& m = modules_[i];
    m.cursor.reset();
    if (m.availability != Availability::Offline) {
      m.availability = Availability::Offline;
      changes.push_back({i, Availability::Offline});
    }
  }
  return changes;
}

void PollPlan::LineBack(Micros now) {
  current_.reset();
  for (State& m : modules_) {
    m.due = now;
    m.cursor.reset();
    m.missed = 0;
  }
}

}  // namespace tqm::gateway
