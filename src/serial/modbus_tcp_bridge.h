#pragma once
// The client's side of a Modbus TCP gateway (modbus-tcp://HOST:PORT), on bytes only: each
// RTU request frame the master writes goes out as an ADU with a transaction id of its own,
// and the ADU that answers it comes back as the RTU frame a module on the line would have
// sent, CRC included. So the exchange frames it, and the monitor shows it, as on any line.
// A reply to an earlier request (come after its timeout) is known by its transaction id and
// dropped; a stream that is no Modbus TCP (a wrong protocol id or length) ends the bridge.
// The transport (a socket) only moves bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/codec.h"

namespace tqm {

class ModbusTcpBridge {
 public:
  // The ADU for one RTU request frame (station, PDU, CRC); empty when the bytes are no frame
  // (too short, or a CRC that fails, whose PDU the gateway would take as right).
  ByteArray Request(std::span<const uint8_t> rtu_frame);
  // The RTU frames of the replies to the last request among `bytes`, which may bring an ADU
  // cut anywhere. Nothing more once the stream is malformed.
  ByteArray Receive(std::span<const uint8_t> bytes);

  // Why the server's stream is no Modbus TCP; empty while it is.
  const std::string& Problem() const { return problem_; }
  // Replies dropped as answers to earlier requests (or to none).
  std::size_t StaleReplies() const { return stale_; }
  // Bytes of an ADU begun and not whole yet: less than the largest ADU.
  std::size_t Pending() const { return buffer_.size(); }

 private:
  uint16_t next_transaction_ = 1;
  std::optional<uint16_t> awaited_;
  ByteArray buffer_;
  std::string problem_;
  std::size_t stale_ = 0;
};

}  // namespace tqm
