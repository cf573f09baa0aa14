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
// Limits of the model, all in SameFraming: the pty driver clears PARENB and forces 8 data
// bits, so data bits are not compared and even parity is told from none only when the
// program also sets INPCK; stop bits count strictly; and a program that changes its framing
// between its write and our read of the settings is judged by the newer framing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>

#include "sim/fault_plan.h"
#include "sim/pty_line.h"
#include "sim/request_framer.h"
#include "sim/sim_module.h"

namespace tqm::sim {

class SimLoop {
 public:
  SimLoop(PtyLine& line, SimModule& module, const Faults& faults, bool verbose);

  // Runs until `stopFd` becomes readable. 0 after a stop, 1 when the line failed.
  int Run(int stopFd);

 private:
  struct Outgoing {
    uint64_t dueMs;
    ByteArray bytes;
    LineSettings sendAt;
  };

  uint64_t Now() const;
  int PollTimeout(uint64_t now) const;
  bool Receive(uint64_t now);
  void Queue(const ByteArray& frame, const LineSettings& sendAt, uint64_t now);
  void SendDue(uint64_t now);
  void Log(uint64_t now, const std::string& text) const;

  PtyLine& line_;
  SimModule& module_;
  Faults faults_;
  bool verbose_;
  RequestFramer framer_;
  std::deque<Outgoing> outgoing_;
  uint64_t lastWriteMs_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tqm::sim
