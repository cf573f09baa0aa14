/*
 * Computes CRC-16/MODBUS bit by bit and builds hex text and byte frames around it. GetCRC and
 * CheckCRC share the one CRC routine. GetByteArrForHexString parses field by field with ReadField,
 * and MakeRequestFrame chains it to WithCrc, so request text becomes wire bytes. CheckCRC asks
 * CheckFrameLength first, so it never indexes outside the span.
 */
#include "protocol/codec.h"

#include <algorithm>
#include <utility>

namespace tqm {
namespace {

constexpr uint16_t Crc16Modbus(const uint8_t* data, std::size_t n) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    // Each byte goes into the low end, then eight right shifts follow, with 0xA001 XORed in
    // whenever the bit shifted out was 1.
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u)
                       : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

constexpr uint16_t CheckValue() {
  constexpr uint8_t kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  return Crc16Modbus(kCheck, sizeof kCheck);
}
// The standard check over "123456789" is verified at compile time.
static_assert(CheckValue() == 0x4B37, "CRC-16/MODBUS check value");

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Any character that is not a hex digit, tabs included, fails the field. "100" reaches 0x100 and
// fails. Checking after every digit keeps `value` small.
std::optional<uint8_t> ReadField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : field) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
    // Leading zeros are allowed ("0FF"), so only the value decides.
    if (value > 0xFF) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace

void GetCRC(std::span<const uint8_t> Data, std::size_t Nums, uint8_t& crcL, uint8_t& crcH) {
  // Clamping to the span means a count past the end covers only the bytes that exist.
  const uint16_t crc = Crc16Modbus(Data.data(), std::min(Nums, Data.size()));
  // The low byte goes first on the wire: 0x4B37 gives crcL 0x37 and crcH 0x4B.
  crcL = static_cast<uint8_t>(crc & 0xFF);
  crcH = static_cast<uint8_t>(crc >> 8);
}

FrameLength CheckFrameLength(std::span<const uint8_t> Data, std::size_t Nums) {
  // At least 3 bytes, so the `Nums - 2` in CheckCRC is at least 1.
  if (Nums < 3) return FrameLength::TooShort;
  if (Nums > Data.size()) return FrameLength::BeyondData;
  return FrameLength::Ok;
}

std::string_view FrameLengthText(FrameLength length) {
  switch (length) {
    case FrameLength::Ok:
      return "ok";
    case FrameLength::TooShort:
      return "fewer than 3 bytes: no room for a CRC";
    case FrameLength::BeyondData:
      return "the count is larger than the data";
  }
  return "unknown";
}

bool CheckCRC(std::span<const uint8_t> Data, std::size_t Nums) {
  if (CheckFrameLength(Data, Nums) != FrameLength::Ok) return false;
  uint8_t lo = 0, hi = 0;
  // For Nums 8, the CRC of bytes 0..5 must equal Data[6] (low) and Data[7] (high).
  GetCRC(Data, Nums - 2, lo, hi);
  return lo == Data[Nums - 2] && hi == Data[Nums - 1];
}

std::string GetHEXString(std::span<const uint8_t> bData) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bData.size() * 3);
  for (std::size_t i = 0; i < bData.size(); ++i) {
    if (i != 0) out.push_back(' ');
    // High nibble first: 0x0A becomes "0A".
    out.push_back(kDigits[bData[i] >> 4]);
    out.push_back(kDigits[bData[i] & 0x0F]);
  }
  return out;
}

std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                std::string_view Delimiter) {
  // Only the space character is trimmed; tabs and line breaks stay and make a field bad.
  const auto first = inHexString.find_first_not_of(' ');
  // An empty or all-space text fails. So does an empty delimiter.
  if (first == std::string_view::npos || Delimiter.empty()) return std::nullopt;
  const auto last = inHexString.find_last_not_of(' ');
  // `last` exists because `first` does.
  std::string_view rest = inHexString.substr(first, last - first + 1);

  ByteArray bytes;
  while (true) {
    // With delimiter " ", the text "01  03" leaves an empty field between the two spaces, which
    // fails the whole text.
    const auto cut = rest.find(Delimiter);
    auto value = ReadField(rest.substr(0, cut));
    if (!value) return std::nullopt;
    bytes.push_back(*value);
    // The field after the last delimiter ends the loop. A trailing delimiter (for example "01,")
    // leaves an empty field, which fails.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + Delimiter.size());
  }
  return bytes;
}

ByteArray WithCrc(ByteArray bytes) {
  uint8_t lo = 0, hi = 0;
  // The CRC covers the whole array and is then appended, low byte first.
  GetCRC(bytes, bytes.size(), lo, hi);
  bytes.push_back(lo);
  bytes.push_back(hi);
  return bytes;
}

std::optional<ByteArray> MakeRequestFrame(std::string_view requestText) {
  // The request text is split at single spaces.
  auto bytes = GetByteArrForHexString(requestText, " ");
  if (!bytes) return std::nullopt;
  return WithCrc(std::move(*bytes));
}

}  // namespace tqm
