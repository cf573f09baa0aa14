/*
 * Serves Modbus TCP requests for one line from the readings cache and the line itself. PlanRequest
 * decides each request once, as an exception answer, a read or a write. DoorSession collects bytes
 * in Feed and turns whole frames into pending requests, up to kDoorPendingBound. Advance answers
 * the head of the queue in arrival order, reading registers from the cache where it can. A cache
 * miss or a write waits for the line: NextForLine hands out one register at a time, and Done
 * records the outcome and moves on. A malformed frame sets problem_, and the session then takes no
 * more input.
 */
#include "gateway/modbus_door.h"

#include <utility>

#include "gateway/set_request.h"

namespace tqm::gateway {
namespace {

constexpr uint8_t kReadHolding = 0x03;
constexpr uint8_t kWriteSingle = 0x06;
constexpr uint8_t kWriteMultiple = 0x10;

// Big-endian: the first byte is the high byte. The caller must ensure that at + 1 is inside the
// span.
uint16_t WordAt(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(ByteArray& out, uint16_t word) {
  out.push_back(static_cast<uint8_t>(word >> 8));
  out.push_back(static_cast<uint8_t>(word & 0xFF));
}

// Writes are judged register by register; the first refusal refuses the whole request.
DoorPlan PlanWrite(const LineConfig& line, uint8_t station, DoorWrite write) {
  for (std::size_t i = 0; i < write.values.size(); ++i) {
    // PlanRequest has already refused ranges past 0xFFFF, so start + i never wraps.
    const auto reg = static_cast<uint16_t>(write.start + i);
    if (auto refusal =
            JudgeRegisterWrite(line, station, reg, write.values[i], line.modbus_tcp_all_writes)) {
      // A bad value maps to illegal value and anything else to illegal address; the reason is kept
      // so TakeRequests can write a note.
      return DoorAnswer{refusal->bad_value ? kModbusIllegalValue : kModbusIllegalAddress,
                        refusal->reason};
    }
  }
  return write;
}

}  // namespace

DoorPlan PlanRequest(const Adu& request, const LineConfig& line) {
  const std::span<const uint8_t> pdu(request.pdu);
  // The station behind the door; no module has another address (0 would be a broadcast,
  // which no reply answers).
  if (request.unit < 1 || request.unit > 247) {
    // The reason is empty, so no note is written for a unit outside 1 to 247.
    return DoorAnswer{kGatewayPathUnavailable, {}};
  }
  // An empty PDU is treated as function 0 and ends as illegal function.
  const uint8_t function = pdu.empty() ? 0 : pdu[0];
  // A read PDU must be exactly 5 bytes: the function, the start word and the count word.
  if (function == kReadHolding && pdu.size() == 5) {
    const uint16_t start = WordAt(pdu, 1);
    const uint16_t count = WordAt(pdu, 3);
    if (count < 1 || count > kMaxReadRegisters) return DoorAnswer{kModbusIllegalValue, {}};
    // The range end is computed in 32 bits: start 0xFFFE with count 3 gives 0x10001 and is
    // refused, while count 2 reaches 0x10000 exactly and passes, since its last register is
    // 0xFFFF.
    if (uint32_t{start} + count > 0x10000) return DoorAnswer{kModbusIllegalAddress, {}};
    return DoorRead{start, count};
  }
  if (function == kWriteSingle && pdu.size() == 5) {
    // A single write carries its address and value, and its multiple flag is false, so its reply
    // is the echo of the request.
    return PlanWrite(line, request.unit, DoorWrite{WordAt(pdu, 1), {WordAt(pdu, 3)}, false});
  }
  if (function == kWriteMultiple && pdu.size() >= 6) {
    const uint16_t start = WordAt(pdu, 1);
    const uint16_t count = WordAt(pdu, 3);
    // The byte count must be twice the register count and the PDU exactly 6 plus that byte count:
    // count 2 needs pdu[5] equal to 4 and a PDU of 10 bytes.
    if (count < 1 || count > kMaxWriteRegisters || pdu[5] != count * 2 ||
        pdu.size() != 6 + std::size_t{pdu[5]}) {
      return DoorAnswer{kModbusIllegalValue, {}};
    }
    if (uint32_t{start} + count > 0x10000) return DoorAnswer{kModbusIllegalAddress, {}};
    DoorWrite write{start, {}, true};
    // The values start at byte 6, two bytes each.
    for (std::size_t i = 0; i < count; ++i) write.values.push_back(WordAt(pdu, 6 + 2 * i));
    return PlanWrite(line, request.unit, std::move(write));
  }
  return DoorAnswer{kModbusIllegalFunction, {}};
}

DoorSession::DoorSession(const LineConfig& line, CachedWord cached)
    : line_(line), cached_(std::move(cached)) {}

bool DoorSession::Hungry() const {
  return problem_.empty() && pending_.size() < kDoorPendingBound;
}

bool DoorSession::Feed(std::span<const uint8_t> bytes) {
  // Once problem_ is set, all further input is refused.
  if (!problem_.empty()) return false;
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  Run();
  return problem_.empty();
}

void DoorSession::Run() {
  // Answering makes room for requests that waited in the input.
  while (TakeRequests() > 0) Advance();
  Advance();
}

std::size_t DoorSession::TakeRequests() {
  std::size_t at = 0;
  std::size_t count = 0;
  // Frames are scanned from offset at; the scan stops at the bound or at an incomplete frame,
  // whose bytes stay in input_.
  while (problem_.empty() && pending_.size() < kDoorPendingBound) {
    const AduScan scan = ScanAdu(std::span(input_).subspan(at), AduSide::Request);
    // A malformed frame drops the whole input, including any bytes after it.
    if (scan.state == AduScan::State::Malformed) {
      problem_ = scan.problem;
      input_.clear();
      return 0;
    }
    if (scan.state == AduScan::State::Incomplete) break;
    at += scan.size;
    ++taken_;
    ++count;
    Pending pending{scan.adu, PlanRequest(scan.adu, line_), {}, 0, std::nullopt};
    // Only refusals that carry a reason, which come from PlanWrite, produce a note.
    if (const auto* answer = std::get_if<DoorAnswer>(&pending.plan);
        answer && !answer->why.empty()) {
      notes_.push_back("write refused with exception " + std::to_string(answer->exception) +
                       ", nothing sent: station " + std::to_string(scan.adu.unit) + ": " +
                       answer->why);
    }
    pending_.push_back(std::move(pending));
  }
  // The consumed bytes are erased once, after the loop.
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
  return count;
}

void DoorSession::Answer(Pending& pending, uint8_t exception) {
  // An exception reply is the request's function with its high bit set, followed by the code: a
  // refused 0x03 read gives 0x83.
  pending.reply = ByteArray{static_cast<uint8_t>(pending.request.pdu[0] | 0x80), exception};
}

void DoorSession::Advance() {
  // Replies go out strictly in request order, so a head that is waiting on the line holds back
  // every request behind it.
  while (!pending_.empty() && !with_line_) {
    Pending& head = pending_.front();
    if (!head.reply) {
      if (const auto* answer = std::get_if<DoorAnswer>(&head.plan)) {
        Answer(head, answer->exception);
      } else if (const auto* read = std::get_if<DoorRead>(&head.plan)) {
        if (head.next < read->count) {
          const auto reg = static_cast<uint16_t>(read->start + head.next);
          // Registers are looked up in the cache one at a time; the first miss, or a missing cache
          // function, hands the head to the line.
          const auto word = cached_ ? cached_(head.request.unit, reg) : std::nullopt;
          if (!word) return;  // the line's turn
          head.words.push_back(*word);
          ++head.next;
          continue;
        }
        // The byte count is two per word: three registers give 6.
        ByteArray pdu{kReadHolding, static_cast<uint8_t>(head.words.size() * 2)};
        for (uint16_t w : head.words) PutWord(pdu, w);
        head.reply = std::move(pdu);
      } else {
        const auto& write = std::get<DoorWrite>(head.plan);
        // Writes are never served from the cache; every register goes to the line.
        if (head.next < write.values.size()) return;  // the line's turn
        if (write.multiple) {
          ByteArray pdu{kWriteMultiple};
          PutWord(pdu, write.start);
          PutWord(pdu, static_cast<uint16_t>(write.values.size()));
          head.reply = std::move(pdu);
        } else {
          // A single write's reply is the request PDU itself.
          head.reply = head.request.pdu;  // the echo
        }
      }
    }
    // The reply keeps the request's transaction id and unit.
    const ByteArray adu = EncodeAdu(Adu{head.request.transaction, head.request.unit, *head.reply});
    output_.insert(output_.end(), adu.begin(), adu.end());
    pending_.pop_front();
  }
}

std::optional<SharedRequest> DoorSession::NextForLine() {
  // Only one register is out on the line at a time, and only for the head; a head that already has
  // its reply needs nothing.
  if (with_line_ || pending_.empty() || pending_.front().reply) return std::nullopt;
  const Pending& head = pending_.front();
  const uint8_t station = head.request.unit;
  if (const auto* read = std::get_if<DoorRead>(&head.plan); read && head.next < read->count) {
    with_line_ = true;
    return SharedRequest{station, Function::ReadRegisters,
                         static_cast<uint16_t>(read->start + head.next), 1};
  }
  if (const auto* write = std::get_if<DoorWrite>(&head.plan);
      write && head.next < write->values.size()) {
    with_line_ = true;
    return SharedRequest{station, Function::WriteRegister,
                         static_cast<uint16_t>(write->start + head.next), write->values[head.next]};
  }
  return std::nullopt;
}

void DoorSession::Done(const RegisterOutcome& outcome) {
  if (!with_line_ || pending_.empty()) return;
  with_line_ = false;
  Pending& head = pending_.front();
  // An exception from the line answers the whole request, and its remaining registers are never
  // sent.
  if (outcome.exception != 0) {
    Answer(head, outcome.exception);
  } else {
    if (std::holds_alternative<DoorRead>(head.plan)) head.words.push_back(outcome.word);
    ++head.next;
  }
  // Run resumes answering and may take requests that were waiting for room in the queue.
  Run();
}

ByteArray DoorSession::TakeOutput() {
  return std::exchange(output_, {});
}

std::vector<std::string> DoorSession::TakeNotes() {
  return std::exchange(notes_, {});
}

}  // namespace tqm::gateway
