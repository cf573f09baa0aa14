#pragma once
// One module's receive side on the line: when it has each byte the program sent (a character
// time after the one before, at the module's own settings) and which request frames those
// bytes make. Every module on a bus has one, so that each hears at its own settings.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "protocol/codec.h"
#include "sim/line_pacer.h"
#include "sim/line_settings.h"
#include "sim/request_framer.h"

namespace tqm::sim {

class ModuleReceiver {
 public:
  explicit ModuleReceiver(const LineSettings& line);

  // A chunk the program wrote, arriving at `now`, heard at the module's `line`. The bytes came
  // in one write, so they were on the line one after the other: each is heard a character time
  // after the one before it, the first one after its arrival or after the bytes still being
  // heard. Unpaced, all are heard at once.
  void Hear(std::span<const uint8_t> chunk, const LineSettings& line, Nanos now, bool paced);
  // What was on its way in cannot be understood (the program is at other settings): the
  // receiver starts afresh.
  void Forget();
  // The byte heard at NextAt() falls while the module is not listening (it restarts): it is
  // lost, and with it whatever frame it belonged to.
  void DropNext();

  // When the next byte is heard whole; nothing when no byte is on its way.
  std::optional<Nanos> NextAt() const;
  // Takes the byte heard at NextAt() and gives the frames it completes, found with the frame
  // gap of the module's `line` now.
  std::vector<ByteArray> TakeNext(const LineSettings& line);

 private:
  struct Heard {
    Nanos at;
    uint8_t byte;
  };

  RequestFramer framer_;
  std::deque<Heard> heard_;
  Nanos freeAt_ = 0;
};

}  // namespace tqm::sim
