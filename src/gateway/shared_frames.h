#pragma once
// The shared line's frames: request frames taken from a byte stream that may bring them cut
// anywhere, joined or behind garbage, and what the gateway does with each. Pure: bytes in,
// frames and decisions out, with every buffer bounded.
//
// The gateway carries what the module knows, one register read (03, count 1) and one
// register written (06); any other request is answered by the gateway itself with the
// exception a Modbus server gives for it, and never reaches the line.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "protocol/codec.h"
#include "protocol/frames.h"

namespace tqm::gateway {

struct SharedRequest {
  uint8_t station = 0;
  Function function = Function::ReadRegisters;
  uint16_t reg = 0;
  uint16_t value = 0;  // the count of a read (always 1), the value of a write
  friend bool operator==(const SharedRequest&, const SharedRequest&) = default;
};

// The exception reply the gateway gives in the module's place: station, function | 0x80,
// code, CRC.
struct GatewayAnswer {
  ByteArray frame;
  friend bool operator==(const GatewayAnswer&, const GatewayAnswer&) = default;
};

inline constexpr uint8_t kIllegalFunction = 0x01;
inline constexpr uint8_t kIllegalDataValue = 0x03;

// What to do with one complete request frame (8 bytes, CRC checked by the reader).
std::variant<SharedRequest, GatewayAnswer> ClassifyRequest(std::span<const uint8_t> frame);

// The exception reply frame of `station` to `function` with `code`.
ByteArray ExceptionFrame(uint8_t station, uint8_t function, uint8_t code);

// Takes request frames out of a client's byte stream. Every request the module knows is 8
// bytes; where 8 bytes fail their CRC the reader slides one byte on (garbage, a cut frame)
// and counts it. It never holds more than one frame's bytes.
class RequestReader {
 public:
  static constexpr std::size_t kFrameSize = 8;

  // The complete frames in `bytes`, in order.
  std::vector<ByteArray> Feed(std::span<const uint8_t> bytes);
  std::size_t Dropped() const { return dropped_; }
  std::size_t Pending() const { return buffer_.size(); }

 private:
  ByteArray buffer_;
  std::size_t dropped_ = 0;
};

}  // namespace tqm::gateway
