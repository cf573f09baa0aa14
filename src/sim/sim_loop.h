#pragma once
// The simulator's I/O loop: waits on the line with poll() (its timeout set by the next frame
// due to go out, or the next automatic send), hands requests to the module and sends what it
// answers, under the faults asked for.
//
// How line settings are modelled. A pseudo-terminal carries bytes instantly whatever rate is
// set on it, so the rate cannot garble anything by itself. Instead, at every chunk received,
// the loop reads the framing that the program set on the slave side (tcgetattr on the slave
// descriptor we hold; termios is one per terminal) and compares it with the module's own baud
// rate, parity and stop bits. When they differ, what arrived is what a real receiver would
// make of it, garbage: the chunk is dropped, the module's receiver starts afresh, and nothing
// is answered. Frames the module sends while the program's framing differs (automatic sends,
// a late reply) arrive as garbage bytes of the same count. A line at no rate (B0, where the
// simulator leaves it and where programs that restore the line on closing leave it again) has
// no program listening, so nothing is sent at all.
//
// Line timing (line_pacer.h). Unless told --no-pace, the loop follows the plan of a real
// line: each byte the module sends is written to the pseudo-terminal at the moment its last
// stop bit would be in at the program's end, and a request is handed to the module only once
// its bytes would have taken their time at the module's rate (from their arrival, as the
// program's own transmitter cannot be seen). The module answers a turnaround after that.
// Line faults (line_faults.h) spoil bytes as each piece starts out; noise bursts go out only
// on an idle line.
//
// A bus (bus.h). Every module of the line hears each chunk at its own settings and answers
// its own station; replies of several modules to one request collide into one transmission.
// Hardware habits (hardware_habits.h) on demand: a stray byte as a module's driver switches
// on, a slower echo of writes, a silent restart after a change of line settings, and a USB
// adapter's latency timer (usb_delivery.h) between the line and the program.
//
// Limits of the model, all in SameFraming: the pty driver clears PARENB and forces 8 data
// bits, so data bits are not compared and even parity is told from none only when the
// program also sets INPCK; stop bits count strictly; and a program that changes its framing
// between its write and our read of the settings is judged by the newer framing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "sim/bus.h"
#include "sim/fault_plan.h"
#include "sim/hardware_habits.h"
#include "sim/line_faults.h"
#include "sim/line_pacer.h"
#include "sim/pty_line.h"
#include "sim/transmitter.h"
#include "sim/usb_delivery.h"

namespace tqm::sim {

class SimLoop {
 public:
  SimLoop(PtyLine& line, Bus& bus, const Faults& faults, const LineTiming& timing,
          const LineNoise& noise, const HardwareHabits& habits, bool verbose);

  // Runs until `stopFd` becomes readable. 0 after a stop, 1 when the line failed.
  int Run(int stopFd);

 private:
  // One piece on its way out: the time each byte is due and how far it has gone.
  struct Outgoing {
    TimedPiece piece;
    LineSettings sendAt;
    std::size_t sent = 0;
  };

  Nanos Now() const;
  std::optional<Nanos> NextDue() const;
  bool Receive(Nanos now);
  void HearDue(Nanos now);
  void Answer(const HeardFrame& heard);
  void Queue(const ByteArray& frame, const LineSettings& sendAt, Nanos ready, Sender sender);
  void NoiseDue(Nanos now);
  void ExceptionsDue(Nanos now);
  void SendDue(Nanos now);
  bool StartPiece(Outgoing& out, Nanos now);
  void ReleaseDue(Nanos now);
  void Write(std::span<const uint8_t> bytes, Nanos now);
  // "station 3" on a bus, nothing for a lone module (its logs read as they always have).
  std::string Who(std::size_t at) const;
  void Log(Nanos now, const std::string& text) const;

  PtyLine& line_;
  Bus& bus_;
  Faults faults_;
  LineTiming timing_;
  LineFaults lineFaults_;
  Transmitter transmitter_;
  HardwareHabits habits_;
  bool verbose_;
  std::optional<UsbDelivery> usb_;
  std::deque<Outgoing> outgoing_;
  std::optional<Nanos> nextNoise_;
  std::optional<Nanos> nextException_;
  uint32_t exceptionsSent_ = 0;
  Nanos lastWrite_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tqm::sim
