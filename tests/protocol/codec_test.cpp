/*
 * Checks the byte-level helpers the protocol code builds on: the 16-bit CRC (GetCRC, CheckCRC,
 * WithCrc), the frame length check, and hex text printing and parsing. Expected bytes are written
 * out directly, and the long-array test also recomputes the CRC bit by bit, so the codec is
 * compared with a reference that does not depend on its own loops. MakeRequestFrame ties the
 * pieces together: it parses hex text and appends the CRC, and GetHEXString prints the result back
 * for comparison.
 */
#include "protocol/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace tqm {
namespace {

// Lets table rows spell out frames inline as brace lists.
ByteArray Bytes(std::initializer_list<uint8_t> b) {
  return ByteArray(b);
}

// Each row gives the CRC low byte first and the high byte second, the order in which WithCrc and
// MakeRequestFrame append them.
TEST(Crc, WorkedValuesOfTheProtocol) {
  struct Row {
    const char* what;
    ByteArray data;
    uint8_t lo, hi;
  } rows[] = {
      {"temperature read for station 1", Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), 0x84, 0x0A},
      {"broadcast search probe", Bytes({0x00, 0x03, 0x00, 0x00, 0x00, 0x05}), 0x84, 0x18},
      {"standard check string", Bytes({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x37, 0x4B},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    uint8_t lo = 0, hi = 0;
    GetCRC(r.data, r.data.size(), lo, hi);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
  }
}

TEST(Crc, CoversOnlyTheLeadingBytesAndNothingForAZeroCount) {
  const ByteArray frame = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A});
  uint8_t lo = 0, hi = 0;
  GetCRC(frame, 6, lo, hi);
  EXPECT_EQ(lo, 0x84);
  EXPECT_EQ(hi, 0x0A);
  // With a count of zero no byte is processed, so the result is the starting value 0xFFFF split
  // into two 0xFF bytes.
  GetCRC(frame, 0, lo, hi);
  EXPECT_EQ(lo, 0xFF);
  EXPECT_EQ(hi, 0xFF);
  // The count 1000 is larger than the 8-byte frame; the test expects the same result as a count of
  // exactly 8.
  GetCRC(frame, 1000, lo, hi);
  uint8_t whole_lo = 0, whole_hi = 0;
  GetCRC(frame, frame.size(), whole_lo, whole_hi);
  EXPECT_EQ(lo, whole_lo) << "a count beyond the array covers the array only";
  EXPECT_EQ(hi, whole_hi);
}

// Counts past 32767 once wrapped to negative numbers: the CRC was then written before the
// array. 40000 bytes is past that line, 65538 past the 16-bit unsigned one as well.
TEST(Crc, LongArraysAreCountedWholeAndTheCrcGoesAfterThem) {
  for (std::size_t size : {std::size_t{32768}, std::size_t{40000}, std::size_t{65538}}) {
    SCOPED_TRACE(size);
    ByteArray data(size);
    // The pattern i * 7 + 3, cut to a byte, varies along the array so that every position changes
    // the CRC; for example, i = 40 gives 283, which is stored as 27.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const ByteArray frame = WithCrc(data);
    ASSERT_EQ(frame.size(), size + 2);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), frame.begin())) << "the data is untouched";
    EXPECT_TRUE(CheckCRC(frame, frame.size()));
    ByteArray bad = frame;
    // A single flipped bit in the middle must be caught, which shows that the whole length is
    // covered and not only a prefix.
    bad[size / 2] ^= 0x10;
    EXPECT_FALSE(CheckCRC(bad, bad.size()));
    // The CRC of a long run equals the one of its pieces fed in order: a reference
    // computed bit by bit here, independent of the codec's loop bounds.
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
      crc ^= byte;
      // For each bit, shift right, and XOR with 0xA001 when the bit shifted out was 1; there are
      // eight rounds per byte.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    EXPECT_EQ(frame[size], crc & 0xFF);
    EXPECT_EQ(frame[size + 1], crc >> 8);
  }
}

TEST(CheckCrc, AcceptsAGoodReplyAndRejectsEveryCorruption) {
  const ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07});
  // The last two bytes, 38 07, are the CRC of the first five.
  EXPECT_TRUE(CheckCRC(reply, 7));
  for (std::size_t i = 0; i < reply.size(); ++i) {
    SCOPED_TRACE(i);
    ByteArray bad = reply;
    // Flipping the lowest bit of any one byte, including the two CRC bytes, must make the check
    // fail.
    bad[i] ^= 0x01;
    EXPECT_FALSE(CheckCRC(bad, 7));
  }
}

TEST(CheckCrc, TakesTheLastTwoOfNumsBytesAsTheCrc) {
  ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07, 0x55});
  // With Nums 8, the stored CRC is read as 07 55, which does not match.
  EXPECT_FALSE(CheckCRC(reply, 8)) << "a trailing byte";
  EXPECT_TRUE(CheckCRC(reply, 7)) << "bytes past Nums take no part";
}

TEST(CheckCrc, FalseForTooFewBytesOrACountBeyondTheArray) {
  const ByteArray two = Bytes({0xFF, 0xFF});
  // Two bytes leave room for a CRC but no data, so both calls are expected to be false.
  EXPECT_FALSE(CheckCRC(two, 2));
  EXPECT_FALSE(CheckCRC(two, 0));
  EXPECT_EQ(CheckFrameLength(two, 2), FrameLength::TooShort);
  // A count past the end must not read past it, however large.
  const ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07});
  // SIZE_MAX is included so that a count at the very top of size_t is refused as well, not only
  // moderately large ones.
  for (std::size_t n : {std::size_t{9}, std::size_t{40000}, SIZE_MAX}) {
    EXPECT_FALSE(CheckCRC(reply, n));
    EXPECT_EQ(CheckFrameLength(reply, n), FrameLength::BeyondData);
  }
  EXPECT_EQ(CheckFrameLength(reply, 7), FrameLength::Ok);
  EXPECT_NE(FrameLengthText(FrameLength::BeyondData), FrameLengthText(FrameLength::TooShort));
}

TEST(HexString, TwoUpperCaseDigitsPerByteSeparatedBySingleSpaces) {
  // Every byte takes exactly two upper-case digits, so 0x0A prints as 0A.
  EXPECT_EQ(GetHEXString(Bytes({0x00, 0x0A, 0xFF})), "00 0A FF");
  EXPECT_EQ(GetHEXString(Bytes({0x05})), "05");
  EXPECT_EQ(GetHEXString(Bytes({0x01, 0x03, 0x0C})), "01 03 0C");
  EXPECT_EQ(GetHEXString(ByteArray{}), "");
}

// A field may be a single digit or carry leading zeros, so "0FF" reads as FF; spaces at either end
// of the text are ignored.
TEST(HexReader, ReadsFieldsOfEitherCaseWithSpacesAroundTheText) {
  struct Row {
    const char* text;
    ByteArray bytes;
  } rows[] = {
      {" 03 00 05 00 01", Bytes({0x03, 0x00, 0x05, 0x00, 0x01})},
      {" 06 01 0e ", Bytes({0x06, 0x01, 0x0E})},
      {"0FF", Bytes({0xFF})},
      {"a", Bytes({0x0A})},
      {"  01 03  ", Bytes({0x01, 0x03})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto bytes = GetByteArrForHexString(r.text, " ");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, r.bytes);
  }
  // Parsing and then printing turns lower-case input into the upper-case form.
  EXPECT_EQ(GetHEXString(*GetByteArrForHexString(" 06 01 0e ", " ")), "06 01 0E");
}

TEST(HexReader, FailsAsAWholeOnAnyBadField) {
  // Each of these fails as a whole: blank input, an empty field from two adjacent delimiters, a
  // value above FF, a prefix, a non-hex digit, or whitespace other than the delimiter.
  for (const char* text :
       {"", "   ", "01  03", "100", "0x1F", "G1", "01 FFFF", "01\t03", "01 03\r\n", "01,03"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(GetByteArrForHexString(text, " ").has_value());
  }
}

TEST(HexReader, SplitsAtTheGivenDelimiterExactly) {
  auto bytes = GetByteArrForHexString("01,02,FF", ",");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, Bytes({0x01, 0x02, 0xFF}));
  // A doubled or leading delimiter makes an empty field, which fails the parse.
  EXPECT_FALSE(GetByteArrForHexString("01,,02", ",").has_value());
  EXPECT_FALSE(GetByteArrForHexString(",01", ",").has_value());
}

TEST(RequestFrame, AppendsTheCrcLowByteFirst) {
  auto frame = MakeRequestFrame("01 03 00 00 00 01");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(GetHEXString(*frame), "01 03 00 00 00 01 84 0A");
  EXPECT_EQ(GetHEXString(*MakeRequestFrame("00 03 00 00 00 05")), "00 03 00 00 00 05 84 18");
  // A field that does not parse gives no frame at all, rather than a partial one.
  EXPECT_FALSE(MakeRequestFrame("01 03 0G").has_value());
  EXPECT_EQ(GetHEXString(WithCrc(Bytes({0x01, 0x03, 0x02, 0x00, 0xFA}))), "01 03 02 00 FA 38 07");
}

}  // namespace
}  // namespace tqm
