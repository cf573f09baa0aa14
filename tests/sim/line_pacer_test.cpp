#include "sim/line_pacer.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tqm::sim {
namespace {

constexpr Nanos kMs = kNanosPerMs;

TEST(LinePacer, ACharacterCountsStartDataParityAndStopBits) {
  struct Row {
    LineSettings line;
    uint32_t halfBits;
    Nanos time;  // ns
  } rows[] = {
      {{1200, Parity::None, StopBits::One}, 20, 8'333'333},
      {{1200, Parity::Even, StopBits::One}, 22, 9'166'666},
      {{1200, Parity::Odd, StopBits::Two}, 24, 10'000'000},
      {{1200, Parity::None, StopBits::OneAndHalf}, 21, 8'750'000},
      {{300, Parity::None, StopBits::One}, 20, 33'333'333},
      {{38400, Parity::None, StopBits::One}, 20, 260'416},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.line));
    EXPECT_EQ(CharacterHalfBits(row.line), row.halfBits);
    EXPECT_EQ(CharacterTime(row.line), row.time);
  }
}

TEST(LinePacer, ASevenByteReplyAt1200TakesSevenCharacterTimes) {
  // The figures a technician checks with a scope: 7 x 10 / 1200 s and 7 x 11 / 1200 s.
  const struct {
    Parity parity;
    Nanos frame;
  } rows[] = {{Parity::None, 58'333'333}, {Parity::Even, 64'166'666}};
  for (const auto& row : rows) {
    const LineSettings line{1200, row.parity, StopBits::One};
    const auto times = CharacterTimes(7, line, 1000 * kMs, true);
    ASSERT_EQ(times.size(), 7u);
    EXPECT_EQ(times.back() - 1000 * kMs, row.frame);
    // The receiver has the first byte after one character, the rest one character apart.
    EXPECT_EQ(times.front() - 1000 * kMs, CharacterTime(line));
    for (std::size_t i = 1; i < times.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]),
                  static_cast<double>(CharacterTime(line)), 1.0);
    }
  }
}

TEST(LinePacer, NoRoundingBuildsUpOverALongFrame) {
  // 38400 baud: 260416.67 ns a character; 256 characters take 1/15 s.
  const auto times = CharacterTimes(256, {38400, Parity::None, StopBits::One}, 0, true);
  EXPECT_EQ(times.back(), 66'666'666u);
}

TEST(LinePacer, UnpacedBytesAllGoAtTheStart) {
  const auto times = CharacterTimes(5, {1200, Parity::None, StopBits::One}, 42, false);
  EXPECT_EQ(times, std::vector<Nanos>(5, 42));
}

const LineSettings k1200{1200, Parity::None, StopBits::One};
const Nanos kChar1200 = CharacterTime(k1200);

TEST(LinePacer, AReplyStartsAfterTheTurnaroundAndNotBeforeTheLineIsFree) {
  const std::vector<Piece> whole = {{0, test::Bytes("01 03 02 00 EB F8 0B")}};
  // Line idle: ready + turnaround.
  auto plan = PlanTransmission(whole, k1200, true, 100 * kMs, 0, 3);
  ASSERT_EQ(plan.pieces.size(), 1u);
  EXPECT_EQ(plan.pieces[0].at.front(), 103 * kMs + kChar1200);
  EXPECT_EQ(plan.lineFreeAt, plan.pieces[0].at.back());
  // Still sending an earlier frame until 150 ms: this one follows it.
  plan = PlanTransmission(whole, k1200, true, 100 * kMs, 150 * kMs, 3);
  EXPECT_EQ(plan.pieces[0].at.front(), 150 * kMs + kChar1200);
}

TEST(LinePacer, AGapInsideAFrameIsSilenceAfterThePieceBefore) {
  // --delay 20 --gap-in-frame 150@3: the pieces PlanSend gives.
  const std::vector<Piece> pieces = {{20, test::Bytes("01 03 02")},
                                     {170, test::Bytes("00 EB F8 0B")}};
  for (const bool paced : {true, false}) {
    SCOPED_TRACE(paced ? "paced" : "bursts");
    const auto plan = PlanTransmission(pieces, k1200, paced, 0, 0, 0);
    ASSERT_EQ(plan.pieces.size(), 2u);
    const Nanos firstEnd = plan.pieces[0].at.back();
    EXPECT_EQ(plan.pieces[0].at.front(), 20 * kMs + (paced ? kChar1200 : 0));
    // The second piece's first byte: 150 ms of silence, then its own character time.
    EXPECT_EQ(plan.pieces[1].at.front(), firstEnd + 150 * kMs + (paced ? kChar1200 : 0));
    EXPECT_EQ(plan.lineFreeAt, plan.pieces[1].at.back());
  }
}

}  // namespace
}  // namespace tqm::sim
