/*
 * Keeps one awaited transaction id and a buffer of reply bytes. Request sets the id, and Receive
 * drains whole ADUs from the buffer, passing on only the reply that carries that id.
 */
#include "serial/modbus_tcp_bridge.h"

#include "protocol/mbap.h"

namespace tqm {

ByteArray ModbusTcpBridge::Request(std::span<const uint8_t> rtu_frame) {
  const auto adu = AduOfRtu(rtu_frame, next_transaction_);
  if (!adu) return {};
  // Each request replaces the awaited id, so an answer to an earlier request counts as stale. A
  // frame that AduOfRtu refuses uses up no id.
  awaited_ = next_transaction_;
  ++next_transaction_;  // wraps at 65535, as the id is two bytes
  return EncodeAdu(*adu);
}

ByteArray ModbusTcpBridge::Receive(std::span<const uint8_t> bytes) {
  ByteArray frames;
  if (!problem_.empty()) return frames;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (at < buffer_.size()) {
    const AduScan scan = ScanAdu(std::span(buffer_).subspan(at), AduSide::Reply);
    if (scan.state == AduScan::State::Incomplete) break;
    if (scan.state == AduScan::State::Malformed) {
      problem_ = "not a Modbus TCP reply: " + scan.problem;
      buffer_.clear();
      return frames;
    }
    at += scan.size;
    if (awaited_ && scan.adu.transaction == *awaited_) {
      // The id is cleared at once, so a repeated reply with the same id counts as stale.
      awaited_.reset();
      const ByteArray frame = RtuOfAdu(scan.adu);
      frames.insert(frames.end(), frame.begin(), frame.end());
    } else {
      ++stale_;
    }
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  return frames;
}

}  // namespace tqm
