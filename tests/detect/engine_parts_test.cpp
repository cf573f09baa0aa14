// The engine's fixed parts: the rate list, the answer wait and the codec it offers.

#include <gtest/gtest.h>

#include <limits>

#include "detect/cautocomm.h"
#include "fakes/virtual_clock.h"

namespace tqm {
namespace {

TEST(RateList, BuiltFromItsTextInSearchOrder) {
  fakes::FakeEventPump pump;
  cAutoComm engine(pump);
  const std::vector<int32_t> expected = {300,   600,   1200,  2400,  4800,  9600,
                                         19200, 38400, 56000, 57600, 115200};
  EXPECT_EQ(engine.BaudList(), expected);
  EXPECT_EQ(engine.ComPort(), 0);
  EXPECT_FALSE(engine.Baudrate().has_value());
}

TEST(RateList, PiecesThatAreNotNumbersGiveZero) {
  EXPECT_EQ(initArr_Long("300"), std::vector<int32_t>{300});
  EXPECT_EQ(initArr_Long(" 1200 ,x,,9600"), (std::vector<int32_t>{1200, 0, 0, 9600}));
  EXPECT_EQ(initArr_Long(""), std::vector<int32_t>{0});
}

// The rule's value (at least 100 ms) plus the allowance for the port object's report delay.
TEST(AnswerWait, FourAndAHalfProbeTimesWithFloorPlusTheReportAllowanceWithinTheBound) {
  static_assert(kReportDelayAllowanceMs == 250);
  const struct {
    std::size_t bytes;
    int32_t rate;
    int32_t ms;
  } rows[] = {
      {8, 300, 1450},
      {8, 600, 850},
      {8, 1200, 550},
      {8, 2400, 400},
      {8, 4800, 350},  // the rule's 75 ms is raised to 100 before the allowance
      {8, 9600, 350},
      {8, 19200, 350},
      {8, 38400, 350},
      {8, 115200, 350},
      {0, 300, 350},  // an empty probe still waits the floor
      {3, 1200, 362},
      {5, 1200, 438},  // 187.5: halves go to the even neighbour
      {9, 1200, 587},  // 337.4999... in double, not a half
      {398, 300, 59950},
      {399, 300, 60000},  // 59850 by the rule: the bound holds the total
      {401, 300, 60000},
      {std::size_t{1} << 40, 300, kMaxAnswerWaitMs},
      {8, 0, kMaxAnswerWaitMs},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.bytes) + " bytes at " + std::to_string(r.rate));
    EXPECT_EQ(AnswerWaitMs(r.bytes, r.rate), r.ms);
  }
}

TEST(EngineCodec, ForwardsToTheFrameCodec) {
  fakes::FakeEventPump pump;
  cAutoComm engine(pump);
  auto probe = engine.GetByteArrForHexString("00 03 00 00 00 05", " ");
  ASSERT_TRUE(probe.has_value());
  probe->resize(8);
  engine.GetCRC(*probe, 6, (*probe)[6], (*probe)[7]);
  EXPECT_EQ(engine.GetHEXString(*probe), "00 03 00 00 00 05 84 18");
  EXPECT_TRUE(engine.CheckCRC(*probe, 8));
  (*probe)[7] ^= 1;
  EXPECT_FALSE(engine.CheckCRC(*probe, 8));
  EXPECT_FALSE(engine.GetByteArrForHexString("00 0G", " ").has_value());
}

}  // namespace
}  // namespace tqm
