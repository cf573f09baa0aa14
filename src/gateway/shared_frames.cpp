/*
 * Turns a client's byte stream into request frames and decides, for each frame, whether it goes to
 * the line or gets a refusal at once. RequestReader::Feed yields CRC-checked 8-byte frames.
 * ClassifyRequest reads their big-endian fields into a SharedRequest, or returns a GatewayAnswer
 * built by ExceptionFrame.
 */
#include "gateway/shared_frames.h"

namespace tqm::gateway {

ByteArray ExceptionFrame(uint8_t station, uint8_t function, uint8_t code) {
  // Setting the top bit marks an exception reply, so function 0x03 becomes 0x83.
  ByteArray frame{station, static_cast<uint8_t>(function | 0x80), code};
  uint8_t low = 0;
  uint8_t high = 0;
  // The CRC covers the three bytes and is appended low byte first, which gives a 5-byte frame.
  GetCRC(frame, frame.size(), low, high);
  frame.push_back(low);
  frame.push_back(high);
  return frame;
}

std::variant<SharedRequest, GatewayAnswer> ClassifyRequest(std::span<const uint8_t> frame) {
  const uint8_t station = frame[0];
  const uint8_t function = frame[1];
  const auto word = [&](std::size_t at) {
    // The byte at `at` is the high one: bytes 00 0A make register 10.
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
  };
  if (function == static_cast<uint8_t>(Function::ReadRegisters)) {
    // The module holds one parameter per register and is read one register at a time.
    if (word(4) != 1) return GatewayAnswer{ExceptionFrame(station, function, kIllegalDataValue)};
    return SharedRequest{station, Function::ReadRegisters, word(2), 1};
  }
  if (function == static_cast<uint8_t>(Function::WriteRegister)) {
    return SharedRequest{station, Function::WriteRegister, word(2), word(4)};
  }
  return GatewayAnswer{ExceptionFrame(station, function, kIllegalFunction)};
}

std::vector<ByteArray> RequestReader::Feed(std::span<const uint8_t> bytes) {
  std::vector<ByteArray> frames;
  for (uint8_t byte : bytes) {
    buffer_.push_back(byte);
    if (buffer_.size() < kFrameSize) continue;
    // Each failed window drops only its first byte, so 3 garbage bytes before a good frame cost 3
    // failed checks and count 3 in dropped_.
    if (CheckCRC(buffer_, kFrameSize)) {
      frames.push_back(buffer_);
      buffer_.clear();
    } else {
      buffer_.erase(buffer_.begin());
      ++dropped_;
    }
  }
  return frames;
}

}  // namespace tqm::gateway
