/*
 * LineFaults draws line errors from a LineNoise setting, which holds a bit-error rate, a noise
 * interval and a seed. Spoil flips bits in place and returns how many it flipped. The noise-burst,
 * turnaround and pause draws come from the same seeded source, so one seed fixes the whole run.
 */
#include "sim/line_faults.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace tqm::sim {
namespace {

// Counts the bits in which two arrays differ; `b` must be at least as long as `a`.
std::size_t BitsDiffering(const ByteArray& a, const ByteArray& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += std::popcount(static_cast<uint8_t>(a[i] ^ b[i]));
  return n;
}

// The expected flips are rate × 8 × bytes. For example, 1e-2 × 800,000 bits gives 8000, and a rate
// of 1 flips every bit, giving exactly 8000.
TEST(LineFaults, BitErrorsFlipAsManyBitsAsTheRateSays) {
  const struct {
    double rate;
    std::size_t bytes;
    double expected;  // flips
  } rows[] = {
      {0.0, 10'000, 0}, {1.0, 1'000, 8'000}, {1e-2, 100'000, 8'000}, {1e-4, 1'000'000, 800}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rate);
    LineFaults faults(LineNoise{.bitErrorRate = row.rate});
    const ByteArray clean(row.bytes, 0x5A);
    ByteArray sent = clean;
    const std::size_t flipped = faults.Spoil(sent);
    // The count Spoil returns must equal the number of bits that actually changed, so no bit is
    // ever flipped twice.
    EXPECT_EQ(flipped, BitsDiffering(clean, sent)) << "each error flips one bit of its own";
    // Five standard deviations of a binomial count: never reached by a sound generator.
    const double spread = 5 * std::sqrt(row.expected) + 0.5;
    EXPECT_NEAR(static_cast<double>(flipped), row.expected, spread);
  }
}

// With seed 7, fifty eight-byte frames spoiled one after another must equal a single 400-byte
// frame spoiled at once.
TEST(LineFaults, OneStreamOfErrorsRunsOnAcrossFrames) {
  // Frames sent one by one meet the same errors as one long frame: the line does not start
  // a fresh draw at every frame (which would make short frames safer than they are).
  const ByteArray clean(8, 0x00);
  LineFaults whole(LineNoise{.bitErrorRate = 0.05, .seed = 7});
  ByteArray long_frame(8 * 50, 0x00);
  whole.Spoil(long_frame);
  LineFaults split(LineNoise{.bitErrorRate = 0.05, .seed = 7});
  ByteArray joined;
  for (int i = 0; i < 50; ++i) {
    ByteArray frame = clean;
    split.Spoil(frame);
    joined.insert(joined.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(joined, long_frame);
}

TEST(LineFaults, TheSameSeedGivesTheSameRunAndAnotherSeedAnother) {
  // The run puts every kind of draw into the output. Turnaround and pause are cut to their low
  // byte, which is enough to tell two runs apart.
  const auto run = [](uint64_t seed) {
    LineFaults faults(LineNoise{.bitErrorRate = 0.01, .noiseEveryMs = 500, .seed = seed});
    ByteArray bytes(1000, 0xA5);
    faults.Spoil(bytes);
    const ByteArray burst = faults.DrawNoiseBurst();
    bytes.insert(bytes.end(), burst.begin(), burst.end());
    bytes.push_back(static_cast<uint8_t>(faults.DrawTurnaround(1, 200)));
    bytes.push_back(static_cast<uint8_t>(faults.DrawNoisePause()));
    return bytes;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

TEST(LineFaults, DrawsStayInTheirRanges) {
  // Setting noiseEveryMs makes the line noisy; a default LineNoise is not. DrawTurnaround(4, 4)
  // returns 4, so both ends of its range are included.
  LineFaults faults(LineNoise{.noiseEveryMs = 200});
  EXPECT_TRUE(faults.Noisy());
  EXPECT_FALSE(LineFaults(LineNoise{}).Noisy());
  EXPECT_EQ(faults.DrawTurnaround(4, 4), 4u);
  double pauses = 0;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t t = faults.DrawTurnaround(2, 9);
    ASSERT_GE(t, 2u);
    ASSERT_LE(t, 9u);
    const std::size_t burst = faults.DrawNoiseBurst().size();
    ASSERT_GE(burst, 1u);
    ASSERT_LE(burst, 4u);
    const uint32_t pause = faults.DrawNoisePause();
    ASSERT_GE(pause, 1u);
    pauses += pause;
  }
  // Over 2000 draws, the mean pause must land within 20 ms of the 200 ms that noiseEveryMs asks
  // for.
  EXPECT_NEAR(pauses / 2000, 200.0, 20.0) << "the mean pause is the one asked for";
}

}  // namespace
}  // namespace tqm::sim
