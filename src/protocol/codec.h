#pragma once
// The frame codec: CRC-16/MODBUS and the hex text used for requests and the monitor.
// Stateless; every part of the tool that touches frames goes through these four
// functions (the detection engine offers them again as methods that forward here).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tqm {

using ByteArray = std::vector<uint8_t>;

// Counts are std::size_t throughout: any array that fits in memory is counted exactly, so
// no length wraps to a negative number and no index lands before a buffer.

// CRC-16/MODBUS over the first `Nums` bytes of `Data`: width 16, polynomial 0x8005
// (0xA001 reflected), initial 0xFFFF, reflected in and out, no final XOR.
// A `Nums` of 0 covers nothing and gives FF FF. A `Nums` beyond the array covers the
// array only (the bytes past its end do not exist, so they cannot count).
void GetCRC(std::span<const uint8_t> Data, std::size_t Nums, uint8_t& crcL, uint8_t& crcH);

// Whether the first `Nums` bytes of `Data` can be tested as a frame ending in its CRC.
enum class FrameLength {
  Ok,
  TooShort,    // fewer than 3 bytes: no room for a byte and a CRC
  BeyondData,  // the count names bytes the array does not have
};
FrameLength CheckFrameLength(std::span<const uint8_t> Data, std::size_t Nums);
std::string_view FrameLengthText(FrameLength length);

// True when the last two of the first `Nums` bytes are the CRC of the bytes before them,
// low byte first. False whenever CheckFrameLength refuses `Nums`.
bool CheckCRC(std::span<const uint8_t> Data, std::size_t Nums);

// Two upper-case hex digits per byte, one space between bytes, nothing around them.
std::string GetHEXString(std::span<const uint8_t> bData);

// Reads hex text: spaces around the whole text are dropped, the rest is split at every
// `Delimiter`, and each field must be 1+ hex digits (either case) worth 0..0xFF.
// Any bad field, an empty field or an empty text fails the whole call: no bytes.
std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                std::string_view Delimiter);

// The bytes followed by their CRC, low byte first: a frame ready for the wire. Any length
// the array can hold is handled (the CRC is appended past the end, never written over it).
ByteArray WithCrc(ByteArray bytes);

// A request text ("01 03 00 00 00 01") to its frame with the CRC appended, low byte
// first. The one path from text to wire bytes, shared by commands and the search probe.
std::optional<ByteArray> MakeRequestFrame(std::string_view requestText);

}  // namespace tqm
