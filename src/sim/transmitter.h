#pragma once
// The sending side of the line: when each frame goes out and in which pieces, under the
// faults and hardware habits asked for. One transmitter for the whole line, so a frame never
// overlaps the one before it; replies of several modules that collide reach it as one frame
// (bus.h). Pure: a plan on virtual times, which the simulator's loop follows.

#include <algorithm>
#include <cstdint>

#include "protocol/codec.h"
#include "sim/fault_plan.h"
#include "sim/hardware_habits.h"
#include "sim/line_faults.h"
#include "sim/line_pacer.h"

namespace tqm::sim {

// Who puts a frame on the line, which decides its turnaround and whether the modules' faults
// and habits touch it.
enum class Sender : uint8_t {
  Reply,       // a module answers: after the turnaround
  WriteReply,  // a module echoes a write: after the write turnaround, if one is set
  Module,      // a module sends by itself: at once
  Adapter,     // the adapter hands the request back (--echo): at once, untouched
};

class Transmitter {
 public:
  // `draws` gives the turnaround of each reply from the timing's range.
  Transmitter(const Faults& faults, const LineTiming& timing, const HardwareHabits& habits,
              LineFaults& draws)
      : faults_(faults), timing_(timing), habits_(habits), draws_(draws) {}

  // The plan of `frame` from `sender`, ready at `ready`, at the line settings `sendAt`. A
  // module's frame carries its faults and, where asked for, the stray byte of its driver
  // switching on right in front.
  Transmission Plan(const ByteArray& frame, Sender sender, const LineSettings& sendAt, Nanos ready);

  // When the last byte planned has gone.
  Nanos FreeAt() const { return freeAt_; }
  // Something else (noise) is on the line until `until`.
  void Occupy(Nanos until) { freeAt_ = std::max(freeAt_, until); }

 private:
  Faults faults_;
  LineTiming timing_;
  HardwareHabits habits_;
  LineFaults& draws_;
  Nanos freeAt_ = 0;
};

}  // namespace tqm::sim
