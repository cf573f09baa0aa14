/*
 * Plans one frame's send: picks its turnaround, splits the frame into pieces under the module
 * faults, puts any stray byte first, and schedules it after the line's last frame.
 */
#include "sim/transmitter.h"

namespace tqm::sim {

Transmission Transmitter::Plan(const ByteArray& frame, Sender sender, const LineSettings& sendAt,
                               Nanos ready) {
  uint32_t turnaround = 0;
  // A set write turnaround wins; other replies draw theirs from the timing's range; Module and
  // Adapter frames get none.
  if (sender == Sender::WriteReply && habits_.writeTurnaroundMs) {
    turnaround = *habits_.writeTurnaroundMs;
  } else if (sender == Sender::Reply || sender == Sender::WriteReply) {
    turnaround = draws_.DrawTurnaround(timing_.turnaroundMinMs, timing_.turnaroundMaxMs);
  }
  const bool fromModule = sender != Sender::Adapter;
  std::vector<Piece> pieces = PlanSend(frame, fromModule ? faults_ : Faults{});
  if (fromModule && habits_.strayByte && !pieces.empty()) {
    pieces.front().bytes.insert(pieces.front().bytes.begin(), *habits_.strayByte);
  }
  Transmission plan = PlanTransmission(pieces, sendAt, timing_.paced, ready, freeAt_, turnaround);
  freeAt_ = plan.lineFreeAt;
  return plan;
}

}  // namespace tqm::sim
