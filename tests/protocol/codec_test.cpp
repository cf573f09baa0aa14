#include "protocol/codec.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

ByteArray Bytes(std::initializer_list<uint8_t> b) {
  return ByteArray(b);
}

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
    GetCRC(r.data, static_cast<int16_t>(r.data.size()), lo, hi);
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
  }
}

TEST(Crc, CoversOnlyTheLeadingBytesAndNothingForZeroOrNegativeCounts) {
  const ByteArray frame = Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A});
  uint8_t lo = 0, hi = 0;
  GetCRC(frame, 6, lo, hi);
  EXPECT_EQ(lo, 0x84);
  EXPECT_EQ(hi, 0x0A);
  for (int16_t n : {0, -1, -32768}) {
    GetCRC(frame, n, lo, hi);
    EXPECT_EQ(lo, 0xFF);
    EXPECT_EQ(hi, 0xFF);
  }
}

TEST(CheckCrc, AcceptsAGoodReplyAndRejectsEveryCorruption) {
  const ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07});
  EXPECT_TRUE(CheckCRC(reply, 7));
  for (std::size_t i = 0; i < reply.size(); ++i) {
    SCOPED_TRACE(i);
    ByteArray bad = reply;
    bad[i] ^= 0x01;
    EXPECT_FALSE(CheckCRC(bad, 7));
  }
}

TEST(CheckCrc, TakesTheLastTwoOfNumsBytesAsTheCrc) {
  ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07, 0x55});
  EXPECT_FALSE(CheckCRC(reply, 8)) << "a trailing byte";
  EXPECT_TRUE(CheckCRC(reply, 7)) << "bytes past Nums take no part";
}

TEST(CheckCrc, FalseForTooFewBytesOrACountBeyondTheArray) {
  const ByteArray two = Bytes({0xFF, 0xFF});
  EXPECT_FALSE(CheckCRC(two, 2));
  EXPECT_FALSE(CheckCRC(two, 0));
  EXPECT_FALSE(CheckCRC(two, -5));
  // A count past the end must not read past it.
  const ByteArray reply = Bytes({0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07});
  EXPECT_FALSE(CheckCRC(reply, 9));
}

TEST(HexString, TwoUpperCaseDigitsPerByteSeparatedBySingleSpaces) {
  EXPECT_EQ(GetHEXString(Bytes({0x00, 0x0A, 0xFF})), "00 0A FF");
  EXPECT_EQ(GetHEXString(Bytes({0x05})), "05");
  EXPECT_EQ(GetHEXString(Bytes({0x01, 0x03, 0x0C})), "01 03 0C");
  EXPECT_EQ(GetHEXString(ByteArray{}), "");
}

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
  EXPECT_EQ(GetHEXString(*GetByteArrForHexString(" 06 01 0e ", " ")), "06 01 0E");
}

TEST(HexReader, FailsAsAWholeOnAnyBadField) {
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
  EXPECT_FALSE(GetByteArrForHexString("01,,02", ",").has_value());
  EXPECT_FALSE(GetByteArrForHexString(",01", ",").has_value());
}

TEST(RequestFrame, AppendsTheCrcLowByteFirst) {
  auto frame = MakeRequestFrame("01 03 00 00 00 01");
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(GetHEXString(*frame), "01 03 00 00 00 01 84 0A");
  EXPECT_EQ(GetHEXString(*MakeRequestFrame("00 03 00 00 00 05")), "00 03 00 00 00 05 84 18");
  EXPECT_FALSE(MakeRequestFrame("01 03 0G").has_value());
  EXPECT_EQ(GetHEXString(WithCrc(Bytes({0x01, 0x03, 0x02, 0x00, 0xFA}))), "01 03 02 00 FA 38 07");
}

}  // namespace
}  // namespace tqm
