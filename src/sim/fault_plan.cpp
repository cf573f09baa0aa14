#include "sim/fault_plan.h"

#include <algorithm>

namespace tqm::sim {

ByteArray GarbageBytes() {
  return {0xFF, 0x7E, 0x00, 0xC3, 0x5A};
}

std::vector<Piece> PlanSend(const ByteArray& frame, const Faults& faults) {
  std::vector<Piece> pieces;
  if (faults.noAnswer) return pieces;
  ByteArray bytes;
  if (faults.garbage != GarbageMode::None) bytes = GarbageBytes();
  if (faults.garbage != GarbageMode::Instead) {
    ByteArray body = frame;
    if (faults.badCrc && !body.empty()) body.back() ^= 0xFF;
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  if (faults.splitMs == 0 || bytes.size() < 2) {
    pieces.push_back({faults.delayMs, std::move(bytes)});
    return pieces;
  }
  // A split at or past the end would be no split: the last byte goes after the gap then.
  const std::size_t at = faults.splitAt == 0
                             ? bytes.size() / 2
                             : std::min<std::size_t>(faults.splitAt, bytes.size() - 1);
  const auto half = static_cast<std::ptrdiff_t>(at);
  pieces.push_back({faults.delayMs, ByteArray(bytes.begin(), bytes.begin() + half)});
  pieces.push_back({faults.delayMs + faults.splitMs, ByteArray(bytes.begin() + half, bytes.end())});
  return pieces;
}

ByteArray MisreadAtOtherSettings(const ByteArray& frame) {
  ByteArray out;
  out.reserve(frame.size());
  // Bits land in the wrong places: rotate and invert every byte.
  for (uint8_t b : frame) out.push_back(static_cast<uint8_t>(~((b << 3) | (b >> 5))));
  if (out.size() >= 3 && CheckCRC(out, static_cast<int16_t>(out.size()))) out.back() ^= 0x01;
  return out;
}

ByteArray UnsolicitedException(uint8_t address) {
  return WithCrc({address, 0x83, 0x04});
}

}  // namespace tqm::sim
