/*
 * Draws all line randomness from one mt19937_64 seeded with the noise seed, so the order of calls
 * to Spoil, DrawTurnaround and the noise draws fixes a run. Spoil keeps bitsUntilError_ across
 * calls and carries the unused part of a gap into the next frame.
 */
#include "sim/line_faults.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tqm::sim {

LineFaults::LineFaults(const LineNoise& noise) : noise_(noise), random_(noise.seed) {
  DrawNextError();
}

void LineFaults::DrawNextError() {
  if (noise_.bitErrorRate <= 0.0) {
    bitsUntilError_ = std::numeric_limits<uint64_t>::max();
    return;
  }
  // This is the count of clean bits before the next flipped one: 0 flips the very next bit, and a
  // rate above 1 is held at 1, which flips every bit.
  std::geometric_distribution<uint64_t> gap(std::min(noise_.bitErrorRate, 1.0));
  bitsUntilError_ = gap(random_);
}

std::size_t LineFaults::Spoil(ByteArray& bytes) {
  std::size_t flipped = 0;
  const uint64_t bits = uint64_t{bytes.size()} * 8;
  uint64_t at = 0;
  while (bitsUntilError_ < bits - at) {
    at += bitsUntilError_;
    bytes[at / 8] ^= static_cast<uint8_t>(1u << (at % 8));
    ++flipped;
    ++at;
    DrawNextError();
  }
  // Example: 16 bits with a gap of 20 flip nothing and leave 4 for the next call.
  if (bitsUntilError_ != std::numeric_limits<uint64_t>::max()) bitsUntilError_ -= bits - at;
  return flipped;
}

uint32_t LineFaults::DrawTurnaround(uint32_t minMs, uint32_t maxMs) {
  if (maxMs <= minMs) return minMs;
  return std::uniform_int_distribution<uint32_t>(minMs, maxMs)(random_);
}

uint32_t LineFaults::DrawNoisePause() {
  std::exponential_distribution<double> pause(1.0 / std::max<uint32_t>(noise_.noiseEveryMs, 1));
  const double ms = std::ceil(pause(random_));
  return static_cast<uint32_t>(std::clamp(ms, 1.0, 3'600'000.0));
}

ByteArray LineFaults::DrawNoiseBurst() {
  const auto length = std::uniform_int_distribution<int>(1, 4)(random_);
  ByteArray burst;
  for (int i = 0; i < length; ++i) {
    burst.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random_)));
  }
  return burst;
}

}  // namespace tqm::sim
