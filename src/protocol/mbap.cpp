#include "protocol/mbap.h"

#include <algorithm>

namespace tqm {
namespace {

uint16_t WordAt(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// One row per function whose PDU length is known: a fixed part, and the position of a byte
// count that adds its value (none: -1).
struct PduShapeRow {
  uint8_t function;
  AduSide side;
  std::size_t fixed;
  int count_at;
};
constexpr PduShapeRow kPduShapes[] = {
    {0x03, AduSide::Request, 5, -1},  // function, start, quantity
    {0x03, AduSide::Reply, 2, 1},     // function, byte count, the registers
    {0x06, AduSide::Request, 5, -1},  // function, register, value
    {0x06, AduSide::Reply, 5, -1},    // the echo
    {0x10, AduSide::Request, 6, 5},   // function, start, quantity, byte count, the values
    {0x10, AduSide::Reply, 5, -1},    // function, start, quantity
};
// An exception reply: function | 0x80 and the code.
constexpr std::size_t kExceptionPdu = 2;

}  // namespace

ByteArray EncodeAdu(const Adu& adu) {
  const auto length = static_cast<uint16_t>(adu.pdu.size() + 1);
  ByteArray out{static_cast<uint8_t>(adu.transaction >> 8),
                static_cast<uint8_t>(adu.transaction & 0xFF),
                0,
                0,
                static_cast<uint8_t>(length >> 8),
                static_cast<uint8_t>(length & 0xFF),
                adu.unit};
  out.insert(out.end(), adu.pdu.begin(), adu.pdu.end());
  return out;
}

std::optional<std::size_t> PduLength(std::span<const uint8_t> pdu, AduSide side) {
  if (pdu.empty()) return std::nullopt;
  if (side == AduSide::Reply && (pdu[0] & 0x80) != 0) return kExceptionPdu;
  for (const PduShapeRow& row : kPduShapes) {
    if (row.function != pdu[0] || row.side != side) continue;
    if (row.count_at < 0) return row.fixed;
    if (pdu.size() <= static_cast<std::size_t>(row.count_at)) return std::nullopt;
    return row.fixed + pdu[static_cast<std::size_t>(row.count_at)];
  }
  return std::nullopt;
}

AduScan ScanAdu(std::span<const uint8_t> stream, AduSide side) {
  AduScan scan;
  const auto malformed = [&scan](std::string why) {
    scan.state = AduScan::State::Malformed;
    scan.problem = std::move(why);
    return scan;
  };
  // The protocol id is judged as soon as its bytes are in, the length field likewise.
  if (stream.size() >= 4 && WordAt(stream, 2) != 0) {
    return malformed("protocol id " + std::to_string(WordAt(stream, 2)) + ", not 0 (Modbus)");
  }
  if (stream.size() < 6) return scan;
  const uint16_t length = WordAt(stream, 4);
  if (length < 2 || length > kMaxAdu - 6) {
    return malformed("length " + std::to_string(length) + " outside 2.." +
                     std::to_string(kMaxAdu - 6));
  }
  const std::size_t size = 6 + std::size_t{length};
  const std::size_t have = std::min(stream.size(), size);
  if (have > kMbapHeaderSize) {
    const std::span<const uint8_t> pdu = stream.subspan(kMbapHeaderSize, have - kMbapHeaderSize);
    if (const auto expected = PduLength(pdu, side);
        expected && *expected != size - kMbapHeaderSize) {
      return malformed("length " + std::to_string(length) + " disagrees with function " +
                       std::to_string(pdu[0]) + ", whose " +
                       (side == AduSide::Request ? "request" : "reply") + " takes " +
                       std::to_string(*expected + 1));
    }
  }
  if (stream.size() < size) return scan;
  scan.state = AduScan::State::Complete;
  scan.size = size;
  scan.adu.transaction = WordAt(stream, 0);
  scan.adu.unit = stream[6];
  scan.adu.pdu.assign(stream.begin() + kMbapHeaderSize,
                      stream.begin() + static_cast<std::ptrdiff_t>(size));
  return scan;
}

std::optional<Adu> AduOfRtu(std::span<const uint8_t> frame, uint16_t transaction) {
  // Station, function and the CRC at the least; no longer than the largest ADU allows.
  if (frame.size() < 4 || frame.size() - 3 > kMaxPdu || !CheckCRC(frame, frame.size())) {
    return std::nullopt;
  }
  return Adu{transaction, frame[0], ByteArray(frame.begin() + 1, frame.end() - 2)};
}

ByteArray RtuOfAdu(const Adu& adu) {
  ByteArray frame{adu.unit};
  frame.insert(frame.end(), adu.pdu.begin(), adu.pdu.end());
  return WithCrc(std::move(frame));
}

}  // namespace tqm
