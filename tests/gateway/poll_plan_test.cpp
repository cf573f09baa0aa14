// The poll plan alone, on virtual time: reads that take a fixed time and answer or not as a
// script says, so intervals, the cost of a silent module and the fairness of a busy line are
// checked to the microsecond.

#include "gateway/poll_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tqm::gateway {
namespace {

// A module reading `reads` parameters, all at `interval`.
PlanModule Every(uint8_t station, std::size_t reads, Micros interval) {
  return PlanModule{station, std::vector<Micros>(reads, interval)};
}

struct Done {
  Micros at;
  ReadStep step;
  ReadOutcome outcome;
};

// Runs the plan until `until`: an answered read takes `answer_us`, a silent one `timeout_us`.
struct PlanRun {
  PollPlan plan;
  Micros now = 0;
  Micros answer_us = 20'000;
  Micros timeout_us = 120'000;
  std::function<bool(std::size_t module, Micros at)> answers = [](std::size_t, Micros) {
    return true;
  };
  std::vector<Done> reads = {};
  std::vector<std::pair<Micros, AvailabilityChange>> changes = {};

  void Until(Micros until) {
    while (now < until) {
      const PlanStep step = plan.Next(now);
      if (const auto* wait = std::get_if<WaitStep>(&step)) {
        now = std::min(wait->until, until);
        continue;
      }
      const ReadStep read = std::get<ReadStep>(step);
      const bool answered = answers(read.module, now);
      const ReadOutcome outcome = answered ? ReadOutcome::Answered : ReadOutcome::NoAnswer;
      reads.push_back({now, read, outcome});
      now += answered ? answer_us : timeout_us;
      if (auto change = plan.Done(read, outcome, now)) changes.emplace_back(now, *change);
    }
  }
  std::vector<Micros> CycleStarts(std::size_t module) const {
    std::vector<Micros> starts;
    for (const Done& d : reads) {
      if (d.step.module == module && d.step.param == 0) starts.push_back(d.at);
    }
    return starts;
  }
};

TEST(PollPlan, EachModuleKeepsItsOwnIntervalStartToStart) {
  PlanRun run{PollPlan({Every(1, 2, 1'000'000), Every(2, 1, 500'000)}, 0)};
  run.Until(3'000'000);
  // Module 0's two reads back to back every second; module 1 behind it at first, then every
  // half second from its own start.
  EXPECT_EQ(run.CycleStarts(0), (std::vector<Micros>{0, 1'000'000, 2'000'000}));
  EXPECT_EQ(run.CycleStarts(1), (std::vector<Micros>{40'000, 500'000, 1'040'000, 1'500'000,
                                                     2'040'000, 2'500'000}));
  EXPECT_TRUE(run.changes.size() == 2 && run.changes[0].second.now == Availability::Online);
}

TEST(PollPlan, ASilentModuleGoesOfflineAfterTwoCyclesAndIsProbedOncePerCycle) {
  PlanRun run{
      PollPlan({Every(1, 3, 1'000'000), Every(2, 3, 1'000'000), Every(3, 3, 1'000'000)}, 0)};
  // Module 1 stops answering at 2.5 s and comes back at 7.5 s.
  run.answers = [](std::size_t module, Micros at) {
    return module != 1 || at < 2'500'000 || at >= 7'500'000;
  };
  run.Until(10'000'000);

  std::vector<std::pair<Micros, Availability>> of_module_1;
  for (const auto& [at, change] : run.changes) {
    if (change.module == 1) of_module_1.emplace_back(at, change.now);
  }
  ASSERT_EQ(of_module_1.size(), 3u);
  EXPECT_EQ(of_module_1[0].second, Availability::Online);
  // Missed at 3 s and 4 s: offline at the end of the second silent probe.
  EXPECT_EQ(of_module_1[1], (std::pair<Micros, Availability>{4'180'000, Availability::Offline}));
  EXPECT_EQ(of_module_1[2].second, Availability::Online);
  EXPECT_EQ(of_module_1[2].first, 8'080'000);  // the probe at 8.06 s answered

  // While silent: one read per cycle, never the rest of the cycle.
  for (const Done& d : run.reads) {
    if (d.step.module == 1 && d.at >= 2'500'000 && d.at < 7'500'000) {
      EXPECT_EQ(d.step.param, 0u) << "at " << d.at;
      EXPECT_EQ(d.outcome, ReadOutcome::NoAnswer);
    }
  }
  // Back: the probe's cycle goes on with the module's other reads.
  const auto back = std::find_if(run.reads.begin(), run.reads.end(), [](const Done& d) {
    return d.step.module == 1 && d.at >= 7'500'000;
  });
  ASSERT_NE(back, run.reads.end());
  EXPECT_EQ(back->step.param, 0u);
  EXPECT_EQ((back + 1)->step.module, 1u);
  EXPECT_EQ((back + 1)->step.param, 1u);

  // The others lose at most one timeout against their schedule.
  for (std::size_t module : {0u, 2u}) {
    const auto starts = run.CycleStarts(module);
    ASSERT_EQ(starts.size(), 10u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const Micros planned = static_cast<Micros>(i) * 1'000'000;
      EXPECT_GE(starts[i], planned);
      EXPECT_LE(starts[i], planned + 120'000 + 2 * 3 * 20'000) << "module " << module;
    }
  }
}

TEST(PollPlan, ABusyLineServesEveryModuleInTurn) {
  // Three modules that want a read every 10 ms on a line where a read takes 20 ms.
  PlanRun run{PollPlan({Every(1, 1, 10'000), Every(2, 1, 10'000), Every(3, 1, 10'000)}, 0)};
  run.Until(6'000'000);
  std::map<std::size_t, int> count;
  for (const Done& d : run.reads) ++count[d.step.module];
  EXPECT_EQ(count[0] + count[1] + count[2], 300);  // the line never idles
  for (const auto& [module, n] : count) EXPECT_NEAR(n, 100, 1) << "module " << module;
}

TEST(PollPlan, EachParameterKeepsItsOwnIntervalAndASlowOneDelaysAFastOneByOneReadAtMost) {
  constexpr Micros kHour = 3'600'000'000;
  // Station 1's temperature every second and three parameters once an hour; station 2's
  // temperature every second. At each hour three slow reads fall due with both fast ones.
  PlanRun run{
      PollPlan({PlanModule{1, {1'000'000, kHour, kHour, kHour}}, Every(2, 1, 1'000'000)}, 0)};
  run.Until(2 * kHour + 100'000'000);

  std::map<std::pair<std::size_t, std::size_t>, std::vector<Micros>> starts;
  for (const Done& d : run.reads) starts[{d.step.module, d.step.param}].push_back(d.at);
  for (std::size_t param : {1u, 2u, 3u}) {
    SCOPED_TRACE(param);
    const auto& slow = starts[{0, param}];
    ASSERT_EQ(slow.size(), 3u);  // at 0, at one hour, at two
    for (std::size_t i = 1; i < slow.size(); ++i) {
      EXPECT_GE(slow[i] - slow[i - 1], kHour);
      EXPECT_LE(slow[i] - slow[i - 1], kHour + 3 * run.answer_us);
    }
  }
  for (std::size_t module : {0u, 1u}) {
    SCOPED_TRACE(module);
    const auto& fast = starts[{module, 0}];
    EXPECT_EQ(fast.size(), 7300u);
    for (std::size_t i = 1; i < fast.size(); ++i) {
      ASSERT_GE(fast[i] - fast[i - 1], 1'000'000 - run.answer_us) << "read " << i;
      ASSERT_LE(fast[i] - fast[i - 1], 1'000'000 + run.answer_us) << "read " << i;
    }
  }
  // The hour's reads, in the order they went: station 2's temperature after one slow read,
  // not after three.
  for (const Micros hour : {Micros{0}, kHour, 2 * kHour}) {
    SCOPED_TRACE(hour);
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (const Done& d : run.reads) {
      if (d.at >= hour && d.at < hour + 500'000) order.emplace_back(d.step.module, d.step.param);
    }
    EXPECT_EQ(order, (std::vector<std::pair<std::size_t, std::size_t>>{
                         {0, 0}, {0, 1}, {1, 0}, {0, 2}, {0, 3}}));
  }
}

TEST(PollPlan, WhatASilenceSkippedIsReadWithTheModulesFirstAnswer) {
  // A parameter every 5 s falls due twice while its module is silent; once the module
  // answers it is read in that cycle, not 5 s later.
  PlanRun run{PollPlan({PlanModule{1, {1'000'000, 5'000'000}}}, 0)};
  run.answers = [](std::size_t, Micros at) { return at < 500'000 || at >= 10'500'000; };
  run.Until(14'000'000);
  std::vector<Micros> slow;
  for (const Done& d : run.reads) {
    if (d.step.param == 1) slow.push_back(d.at);
  }
  // At 0; at 5 s and 10 s passed over by the silent probe; then right after the probe at
  // 11 s that answers.
  EXPECT_EQ(slow, (std::vector<Micros>{20'000, 11'020'000}));
  ASSERT_EQ(run.changes.size(), 3u);
  EXPECT_EQ(run.changes[1].second.now, Availability::Offline);
  EXPECT_EQ(run.changes[2].second.now, Availability::Online);
  EXPECT_EQ(run.changes[2].first, 11'020'000);
}

TEST(PollPlan, ALostLineTakesEveryModuleOfflineOnceAndItsReturnProbesThemAtOnce) {
  PollPlan plan({Every(1, 1, 1'000'000), Every(2, 1, 1'000'000)}, 0);
  const ReadStep first = std::get<ReadStep>(plan.Next(0));
  plan.Done(first, ReadOutcome::Answered, 20'000);
  const auto lost = plan.LineLost();
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[0].now, Availability::Offline);
  EXPECT_TRUE(plan.LineLost().empty());  // already offline: nothing new to say

  plan.LineBack(7'300'000);
  const PlanStep step = plan.Next(7'300'000);
  ASSERT_TRUE(std::holds_alternative<ReadStep>(step));
  const auto change = plan.Done(std::get<ReadStep>(step), ReadOutcome::Answered, 7'320'000);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->now, Availability::Online);
  EXPECT_EQ(plan.DueAt(0), 8'300'000);
}

}  // namespace
}  // namespace tqm::gateway
