// The Modbus TCP door's registers on a line of the gateway, on virtual time against
// simulated modules: what a Modbus server answers for each outcome on the line, and the line
// shared fairly between requests from outside and the poll plan.

#include <gtest/gtest.h>

#include "fake_bus.h"
#include "gateway/line_poller.h"
#include "master/line_timing.h"
#include "protocol/frames.h"
#include "protocol/mbap.h"

namespace tqm::gateway {
namespace {

using testing::FakeBus;
using testing::RecordedEvents;
using testing::RunUntil;
using testing::VirtualClock;

constexpr Micros kSecond = 1'000'000;

class DoorLineTest : public ::testing::Test {
 protected:
  DoorLineTest() : bus_(clock_, master::LinkSettings{}), events_(clock_) {}

  void Start(std::vector<uint8_t> stations, Micros interval = kSecond) {
    LineConfig config;
    config.name = "hall-a";
    config.port = "/dev/ttyFAKE";
    for (uint8_t s : stations) {
      ModuleConfig m;
      m.station = s;
      m.interval_us = interval;
      m.read = {PolledParameter{FindParameter("temperature"), interval}};
      config.modules.push_back(m);
    }
    poller_ = std::make_unique<LinePoller>(config, bus_.Opener(), clock_, queue_, events_, log_);
  }
  void Run(Micros until) { RunUntil(*poller_, clock_, until); }
  void Ask(SharedRequest request, std::vector<RegisterOutcome>& into) {
    queue_.Push(RegisterRequest{request, "10.0.0.9:50211",
                                [&into](RegisterOutcome o) { into.push_back(o); }});
  }
  static Micros Timeout() {
    return Micros{master::DefaultTimeoutMs(master::LinkSettings{}, 8, 8, false)} * 1000;
  }

  VirtualClock clock_;
  FakeBus bus_;
  RecordedEvents events_;
  RequestQueue queue_;
  MemoryLog log_;
  std::unique_ptr<LinePoller> poller_;
};

TEST_F(DoorLineTest, EachRegisterGetsItsWordOrTheExceptionAServerGivesForIt) {
  bus_.Add(1);
  Start({1});
  Run(kSecond / 10);
  std::vector<RegisterOutcome> got;
  Ask({1, Function::ReadRegisters, RegisterOf("temperature"), 1}, got);
  Ask({1, Function::WriteRegister, RegisterOf("sensor-calibration"), 0x000F}, got);
  Ask({1, Function::ReadRegisters, 0x7777, 1}, got);  // the module refuses: no such register
  Ask({8, Function::ReadRegisters, RegisterOf("temperature"), 1}, got);  // nobody there
  Run(kSecond / 2);
  bus_.Unplug();
  Run(kSecond);
  Ask({1, Function::ReadRegisters, RegisterOf("temperature"), 1}, got);  // the line is down
  Run(kSecond + 1000);

  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].exception, 0);
  EXPECT_EQ(got[0].word, 235);
  EXPECT_EQ(got[1].exception, 0);
  EXPECT_EQ(got[1].word, 0x000F);
  EXPECT_EQ(got[2].exception, 0x02);
  EXPECT_EQ(got[3].exception, kGatewayTargetFailed);
  EXPECT_EQ(got[4].exception, kGatewayPathUnavailable);
  EXPECT_TRUE(
      log_.Contains("hall-a: write from the Modbus TCP client 10.0.0.9:50211: station 1 "
                    "register 0x0004 = 0x000F (sensor-calibration 1.5 °C): ok"));
}

TEST_F(DoorLineTest, DueReadsGoFirstSoAFloodOfRequestsDelaysNoModuleBeyondOneExchange) {
  bus_.Add(1);
  bus_.Add(2);
  Start({1}, kSecond / 5);
  Run(kSecond / 10);
  // Far more requests than the line does in a module's interval, all queued at once.
  std::vector<RegisterOutcome> got;
  for (int i = 0; i < 60; ++i) Ask({2, Function::ReadRegisters, 0, 1}, got);
  Run(3 * kSecond);
  ASSERT_EQ(got.size(), 60u);
  // Station 1 keeps its interval within one exchange while they are served.
  const auto reads = events_.ReadingsOf(1);
  ASSERT_GT(reads.size(), 10u);
  const Micros exchange = Timeout() + master::InterFrameSilence(master::LinkSettings{});
  for (std::size_t i = 1; i < reads.size(); ++i) {
    EXPECT_LE(reads[i].at - reads[i - 1].at, kSecond / 5 + exchange) << "read " << i;
  }
}

TEST_F(DoorLineTest, ALinePolledAtItsCapacityStillServesRequestsAfterARoundOfReads) {
  bus_.Add(1);
  bus_.Add(2);
  Start({1, 2}, 1000);  // always due
  Run(kSecond / 10);
  std::vector<RegisterOutcome> got;
  const Micros asked = clock_.Now();
  for (int i = 0; i < 5; ++i) Ask({2, Function::ReadRegisters, 0, 1}, got);
  // Each request waits for one round of the two modules' reads at most, and its own.
  const Micros exchange = Timeout() + master::InterFrameSilence(master::LinkSettings{});
  Run(asked + 5 * 3 * exchange);
  EXPECT_EQ(got.size(), 5u);
  const auto ones = events_.ReadingsOf(1);
  ASSERT_FALSE(ones.empty());
  EXPECT_GT(ones.back().at, asked + 4 * exchange) << "the polls went on meanwhile";
}

}  // namespace
}  // namespace tqm::gateway
