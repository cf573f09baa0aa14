#pragma once
// Modbus TCP's framing (MBAP): a 7-byte header before the request's or reply's PDU, with no
// CRC. The header is the transaction id (2 bytes), the protocol id (2, always 0), the
// length (2: the unit id and the PDU) and the unit id (1; the station behind a gateway).
// Pure functions: the framing of one ADU out of a byte stream that may bring it cut
// anywhere or joined to the next, the PDU's length by its function, and the turn of an ADU
// into an RTU frame and back, so the door of the gateway and the client of a Modbus TCP
// gateway share one reading of the bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/codec.h"

namespace tqm {

inline constexpr std::size_t kMbapHeaderSize = 7;
// The largest ADU: the header and a PDU of 253 bytes (an RTU frame's 256 less station and
// CRC).
inline constexpr std::size_t kMaxAdu = 260;
inline constexpr std::size_t kMaxPdu = kMaxAdu - kMbapHeaderSize;

struct Adu {
  uint16_t transaction = 0;
  uint8_t unit = 0;
  ByteArray pdu;  // function code and data
  friend bool operator==(const Adu&, const Adu&) = default;
};

ByteArray EncodeAdu(const Adu& adu);

// Which way an ADU goes: the PDU of a request and of its reply differ in length.
enum class AduSide : uint8_t { Request, Reply };

// The length a PDU must have by its function and the bytes it holds so far; none for a
// function whose shape is not known here (its length field is then taken as it is), or
// while a byte count it needs has not come.
std::optional<std::size_t> PduLength(std::span<const uint8_t> pdu, AduSide side);

// The first ADU at the front of `stream`.
struct AduScan {
  enum class State : uint8_t {
    Incomplete,  // more bytes are due; nothing wrong so far
    Complete,    // `adu` is whole and `size` bytes long
    Malformed,   // no ADU can start here: `problem` says why; the stream has lost its framing
  };
  State state = State::Incomplete;
  std::size_t size = 0;
  Adu adu;
  std::string problem;
};
// A protocol id other than 0, a length field below 2 or above the largest ADU, or one that
// disagrees with the PDU's own length by its function makes the stream malformed.
AduScan ScanAdu(std::span<const uint8_t> stream, AduSide side);

// An RTU frame (station, PDU, CRC) as an ADU; none when it is too short to hold a function
// or its CRC fails.
std::optional<Adu> AduOfRtu(std::span<const uint8_t> frame, uint16_t transaction);
// The ADU's unit and PDU as an RTU frame, with its CRC.
ByteArray RtuOfAdu(const Adu& adu);

// The exception codes of a gateway: 0A, no path to the target (its line is down); 0B, the
// target did not answer.
inline constexpr uint8_t kGatewayPathUnavailable = 0x0A;
inline constexpr uint8_t kGatewayTargetFailed = 0x0B;

}  // namespace tqm
