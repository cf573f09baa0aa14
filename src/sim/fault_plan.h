#pragma once
// Faults the simulated module can be told to show, and how a frame it sends is put on the
// line under them: when, in how many pieces, and with what spoiled.

#include <cstdint>
#include <vector>

#include "protocol/codec.h"

namespace tqm::sim {

enum class GarbageMode : uint8_t { None, Before, Instead };

struct Faults {
  bool noAnswer = false;  // the module is mute: it takes no request and sends nothing
  bool badCrc = false;    // every frame it sends has a wrong CRC
  GarbageMode garbage = GarbageMode::None;
  uint32_t delayMs = 0;  // every frame goes out this late
  uint32_t splitMs = 0;  // every frame goes out in two pieces this far apart (0: whole)
  uint32_t splitAt = 0;  // bytes in the first piece; 0: half the frame
  // A two-wire adapter without direction control: every request heard comes back on the
  // line at once, in front of the reply.
  bool echo = false;
  // A module gone wrong: an exception reply nobody asked for every `exceptionsEveryMs`
  // (0: never), `exceptionsCount` times (0: without end).
  uint32_t exceptionsEveryMs = 0;
  uint32_t exceptionsCount = 0;
};

// The unsolicited exception reply of station `address`: function 03 refused with code 04
// (slave device failure).
ByteArray UnsolicitedException(uint8_t address);

// One write to the line, `afterMs` after the frame was ready (on a paced line: the first
// piece that long after, each later one after the silence the difference leaves).
struct Piece {
  uint32_t afterMs;
  ByteArray bytes;
};

// The bytes sent where garbage is asked for: a few bytes that form no frame.
ByteArray GarbageBytes();

// The writes that put `frame` on the line under `faults`.
std::vector<Piece> PlanSend(const ByteArray& frame, const Faults& faults);

// What a receiver at other line settings makes of `frame`: bytes of the same count that are
// not a frame (the CRC never fits). A pseudo-terminal has no rate, so this stands in for the
// framing errors a real line would give.
ByteArray MisreadAtOtherSettings(const ByteArray& frame);

}  // namespace tqm::sim
