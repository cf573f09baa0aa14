#pragma once
// Several modules on one RS-485 line. Each has its own registers, its own line settings and
// its own receiver, so it hears only what the program sends at its settings and answers only
// requests to its own station (or to station 0). When more than one answers the same request
// (station 0 on a bus, two modules set to one address) their drivers are on the wires at
// once: the line carries a collision, not a frame. Pure: time comes in as numbers, frames go
// out as bytes; the simulator's loop puts them on the line.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "protocol/codec.h"
#include "sim/line_pacer.h"
#include "sim/module_receiver.h"
#include "sim/sim_module.h"

namespace tqm::sim {

// What two or more drivers sending at once give a receiver. Where their bits differ, the one
// that pulls the line to 0 wins, as on most wired buses (the start bits all agree, so each
// byte still arrives as a byte): the frames are ANDed byte by byte, the longer one's tail as
// it was sent. Replies that are the same byte for byte drive the same levels and arrive
// whole. Otherwise the result never passes its CRC: should the AND happen to form a valid
// frame, the last byte's low bit is taken as lost in the fight.
ByteArray Collide(std::span<const ByteArray> frames);

// A request frame heard whole, and the modules that heard it at that moment.
struct HeardFrame {
  Nanos at;
  ByteArray frame;
  std::vector<std::size_t> stations;  // positions on the bus
};

// What the line carries back to a request.
struct BusReply {
  ByteArray frame;  // one module's reply, or the collision of several
  LineSettings sendAt;
  std::vector<std::size_t> answered;
  // The echo of a write: the module stored something before answering.
  bool writeEcho = false;
  // Modules whose write changed their line settings or restarted them: they restart once the
  // echo has gone out.
  std::vector<std::size_t> restarting;
};

// A frame modules send by themselves (automatic sending); `from` collide when more than one.
struct OwnFrame {
  ByteArray frame;
  LineSettings sendAt;
  std::vector<std::size_t> from;
};

class Bus {
 public:
  // The modules in the order given; all powered up at time 0.
  explicit Bus(const std::vector<ModuleConfig>& configs);

  std::size_t Size() const { return stations_.size(); }
  const SimModule& Module(std::size_t at) const { return stations_.at(at).module; }

  // A chunk the program wrote, arriving at `now`, at the framing it set (nothing: none that a
  // module could be at). Each module at matching settings hears it; the others' receivers
  // make nothing of it and start afresh. Returns those others.
  std::vector<std::size_t> Receive(std::span<const uint8_t> chunk,
                                   const std::optional<ProgramFraming>& program, Nanos now,
                                   bool paced);
  std::optional<Nanos> NextHeardAt() const;
  // The next request frame heard whole by `now`, with every module that heard it then.
  std::optional<HeardFrame> TakeHeard(Nanos now);
  // The modules that heard `heard` handle it, each as a lone module would; nothing when none
  // answers.
  std::optional<BusReply> Answer(const HeardFrame& heard);

  // The module at `at` restarts: it hears and sends nothing before `until`.
  void Restart(std::size_t at, Nanos until);
  bool Restarting(std::size_t at, Nanos now) const;

  std::optional<Nanos> NextAutoSendAt() const;
  // The automatic sends due by `now`, in time order; modules due at the same moment collide.
  // A restarting module's sends are lost.
  std::vector<OwnFrame> TakeAutoSends(Nanos now);

 private:
  struct Station {
    SimModule module;
    ModuleReceiver receiver;
    Nanos deafUntil = 0;
  };

  std::vector<Station> stations_;
  // Frames heard at one moment and not taken yet.
  std::deque<HeardFrame> heardNow_;
};

}  // namespace tqm::sim
