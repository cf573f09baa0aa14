/*
 * Turns byte counts and line settings into completion times. CharacterHalfBits fixes a character's
 * length, CharacterTimes spaces bytes at that pace, and PlanTransmission chains a frame's pieces,
 * never starting before the line is free.
 */
#include "sim/line_pacer.h"

#include <algorithm>

namespace tqm::sim {

uint32_t CharacterHalfBits(const LineSettings& line) {
  constexpr uint32_t kStartAndData = 1 + 8;
  const uint32_t parity = line.parity == Parity::None ? 0 : 1;
  uint32_t stopHalves = 2;
  if (line.stop == StopBits::OneAndHalf) stopHalves = 3;
  if (line.stop == StopBits::Two) stopHalves = 4;
  return (kStartAndData + parity) * 2 + stopHalves;
}

Nanos CharacterTime(const LineSettings& line) {
  if (line.baud <= 0) return 0;
  // A baud of zero or less gives 0, which avoids dividing by zero. 8N1 at 9600 gives 20 × 1e9 /
  // 19200 = 1'041'666 ns, truncated.
  return Nanos{CharacterHalfBits(line)} * 1'000'000'000 / (2 * Nanos(line.baud));
}

std::vector<Nanos> CharacterTimes(std::size_t count, const LineSettings& line, Nanos startNs,
                                  bool paced) {
  std::vector<Nanos> times(count, startNs);
  if (!paced || line.baud <= 0) return times;
  const Nanos halfBits = CharacterHalfBits(line);
  const Nanos halfBitsPerSecond = 2 * Nanos(line.baud);
  for (std::size_t i = 0; i < count; ++i) {
    times[i] = startNs + (i + 1) * halfBits * 1'000'000'000 / halfBitsPerSecond;
  }
  return times;
}

Transmission PlanTransmission(const std::vector<Piece>& pieces, const LineSettings& line,
                              bool paced, Nanos readyNs, Nanos lineFreeNs, uint32_t turnaroundMs) {
  Transmission out;
  out.lineFreeAt = lineFreeNs;
  // Example: pieces at 0 ms (3 bytes) and 5 ms, at 9600 8N1 with a 3 ms turnaround. The first
  // piece ends at 6.125 ms and the second starts at 11.125 ms.
  Nanos start = readyNs + Nanos{turnaroundMs} * kNanosPerMs;
  uint32_t previousAfterMs = 0;
  for (const Piece& piece : pieces) {
    // The first piece: its delay after the frame was ready; each later one: the silence
    // after the piece before, which the delays' difference gives.
    start += Nanos{piece.afterMs - std::min(piece.afterMs, previousAfterMs)} * kNanosPerMs;
    previousAfterMs = piece.afterMs;
    start = std::max(start, out.lineFreeAt);
    TimedPiece timed{CharacterTimes(piece.bytes.size(), line, start, paced), piece.bytes};
    // An empty piece leaves lineFreeAt unchanged; unpaced, every byte completes at `start`.
    if (!timed.at.empty()) out.lineFreeAt = timed.at.back();
    start = out.lineFreeAt;
    out.pieces.push_back(std::move(timed));
  }
  return out;
}

}  // namespace tqm::sim
