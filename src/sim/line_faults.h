#pragma once
// Random faults of the line itself, as opposed to the module's (fault_plan.h): bit errors in
// what the module sends, noise bursts between frames, and the draw of a turnaround from its
// range. All randomness comes from one generator seeded from the command line, so a run can
// be repeated byte for byte.

#include <cstdint>
#include <random>

#include "protocol/codec.h"

namespace tqm::sim {

struct LineNoise {
  double bitErrorRate = 0.0;  // chance that a data bit arrives flipped, 0..1
  uint32_t noiseEveryMs = 0;  // mean time between noise bursts on an idle line; 0: none
  uint64_t seed = 1;
  bool operator==(const LineNoise&) const = default;
};

class LineFaults {
 public:
  explicit LineFaults(const LineNoise& noise);

  // Flips data bits of `bytes` at the bit error rate; the count flipped. The bits between
  // two errors are drawn as one geometric count, so a low rate costs nothing per bit and the
  // errors of consecutive frames follow one stream, as on a real line.
  std::size_t Spoil(ByteArray& bytes);

  // A turnaround in min..max milliseconds.
  uint32_t DrawTurnaround(uint32_t minMs, uint32_t maxMs);

  // Whether noise is asked for at all.
  bool Noisy() const { return noise_.noiseEveryMs > 0; }
  // Milliseconds until the next noise burst: exponentially distributed around the mean, at
  // least 1.
  uint32_t DrawNoisePause();
  // A noise burst: 1 to 4 random bytes, as a spike on the wires gives a receiver.
  ByteArray DrawNoiseBurst();

 private:
  void DrawNextError();

  LineNoise noise_;
  std::mt19937_64 random_;
  uint64_t bitsUntilError_ = 0;
};

}  // namespace tqm::sim
