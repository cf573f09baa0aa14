#pragma once
// Line timing: when the bytes of a frame are on the far side of a serial line. A
// pseudo-terminal carries bytes at once whatever rate is set on it; a real line carries one
// character per character time (a start bit, 8 data bits, the parity bit if any, the stop
// bits), and a receiver has a byte only once its last stop bit is in. Pure functions of the
// bytes' count, the line settings and a start time, so that the plan can be checked on
// virtual numbers; the simulator's loop follows it on the pseudo-terminal.

#include <cstdint>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/line_settings.h"

namespace tqm::sim {

// Times on the line, in nanoseconds of the simulator's steady clock.
using Nanos = uint64_t;

inline constexpr Nanos kNanosPerMs = 1'000'000;

struct LineTiming {
  // Bytes leave at the line's character time; false: each piece goes out in one burst, and
  // a request is heard as soon as it arrives.
  bool paced = true;
  // The module's pause between hearing a request and the first bit of its answer, drawn
  // per reply from min..max. Real modules take a few milliseconds to switch their driver on.
  uint32_t turnaroundMinMs = 3;
  uint32_t turnaroundMaxMs = 3;
  bool operator==(const LineTiming&) const = default;
};

// Bits in one character at `line`, counted in half bits so that 1.5 stop bits count exactly:
// 20 for 8N1, 22 for 8E1 or 8N2... (1 start + 8 data + parity + stop) x 2.
uint32_t CharacterHalfBits(const LineSettings& line);

// The time one character takes at `line`.
Nanos CharacterTime(const LineSettings& line);

// When each of `count` characters sent from `startNs` on is complete at the receiver: the
// i-th (from 0) at startNs + (i + 1) character times; all at `startNs` when not paced.
// Computed from the start, so no rounding accumulates over a long frame.
std::vector<Nanos> CharacterTimes(std::size_t count, const LineSettings& line, Nanos startNs,
                                  bool paced);

// One piece of a transmission with the time each of its bytes is complete at the receiver.
struct TimedPiece {
  std::vector<Nanos> at;
  ByteArray bytes;
};

struct Transmission {
  std::vector<TimedPiece> pieces;
  Nanos lineFreeAt = 0;  // the last byte's end: the transmitter is busy until then
};

// How the pieces of one frame (from PlanSend) go out at `line`. The frame is ready at
// `readyNs`; it starts `turnaroundMs` plus the first piece's delay later, but never before
// `lineFreeNs` (one transmitter: a frame never overlaps the one before it). Each later
// piece follows the one before it after the silence between their delays, measured from
// the end of that piece's last character: so a gap inside a frame is the line's silence
// whatever the rate.
Transmission PlanTransmission(const std::vector<Piece>& pieces, const LineSettings& line,
                              bool paced, Nanos readyNs, Nanos lineFreeNs, uint32_t turnaroundMs);

}  // namespace tqm::sim
