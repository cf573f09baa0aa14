/*
 * Checks how DecodeReply turns a module's reply bytes, for a given request kind, into control
 * updates or an exception code, along with the FormatTenths and byte_to_Integer helpers these
 * values rest on. Each test builds frames by hand or with ReadReply, decodes them with a decimal
 * separator, and compares the whole update list, so an extra or missing update fails as surely as
 * a wrong one. The equality and PrintTo defined here let gtest compare ControlUpdate values and
 * print them when a check fails. One test walks the command table so that every read button's
 * prepared controls are refilled by its reply.
 */
#include "ui/reply_display.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "protocol/codec.h"
#include "protocol/guard_values.h"
#include "ui/command_buttons.h"

namespace tqm {

// Field-by-field equality, so EXPECT_EQ on update vectors also catches a wrong position or colour
// on an update whose control and text match.
bool operator==(const ControlUpdate& a, const ControlUpdate& b) {
  return a.what == b.what && a.control == b.control && a.text == b.text &&
         a.position == b.position && a.color == b.color;
}

// gtest finds this PrintTo by argument lookup in the type's namespace and uses it in failure
// output.
void PrintTo(const ControlUpdate& u, std::ostream* os) {
  // Indexed by the enum's integer value, so this order follows the order of What's enumerators.
  static const char* const kWhat[] = {"Text", "ListPosition", "FillColor", "Message"};
  *os << kWhat[static_cast<int>(u.what)] << "(" << u.control << ", \"" << u.text << "\", "
      << u.position << ", " << u.color << ")";
}

namespace {

using Updates = std::vector<ControlUpdate>;

// The fields left out here take their default values.
ControlUpdate Text(const char* control, const char* text) {
  return {ControlUpdate::What::Text, control, text};
}
ControlUpdate List(const char* control, int32_t position) {
  return {ControlUpdate::What::ListPosition, control, "", position};
}
ControlUpdate Fill(uint32_t color) {
  // Every colour update targets the same control, so only the colour varies between cases.
  return {ControlUpdate::What::FillColor, "autosenden", "", 0, color};
}
ControlUpdate Message(const char* text) {
  // A message names no control.
  return {ControlUpdate::What::Message, "", text};
}

// A read reply for station 1 with the register's two bytes; the CRC is there to make it a
// reply the window would pass on, the decoder does not look at it.
ByteArray ReadReply(uint8_t high, uint8_t low) {
  // Station 1, function 0x03, byte count 2, then the register's high and low byte at indices 3 and
  // 4; the two zeros are the CRC's places.
  ByteArray rx{0x01, 0x03, 0x02, high, low, 0, 0};
  // The CRC covers the first five bytes and is written into indices 5 and 6.
  GetCRC(rx, 5, rx[5], rx[6]);
  return rx;
}

// Kinds not listed in the table, and writes, must produce no update at all.
TEST(DecodeReply, EveryReadKindIntoItsControl) {
  struct Case {
    int32_t kind;
    ByteArray rx;
    Updates expected;
  } cases[] = {
      {2, {0x01, 0x03, 0x02, 0x00, 0xEB, 0xF8, 0x0B}, {Text("TC", "23.5")}},
      {2, {0x01, 0x03, 0x02, 0xF8, 0x00, 0xFB, 0x84}, {Text("TC", "错误")}},
      {2, ReadReply(0xFF, 0x38), {Text("TC", "-20")}},
      {2, ReadReply(0xF8, 0x01), {Text("TC", "-204.7")}},
      {3, {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07}, {Text("Module_T", "25")}},
      {3, ReadReply(0xF8, 0x00), {Text("Module_T", "错误")}},
      {5, ReadReply(0x00, 0x01), {Fill(0x0000FF)}},
      {5, ReadReply(0x00, 0x00), {Fill(0x000000)}},
      {5, ReadReply(0x01, 0x00), {Fill(0x000000)}},  // byte 4 alone
      {6, ReadReply(0x00, 0x02), {List("protocol", 2)}},
      {7, ReadReply(0x00, 0xFF), {Text("SNEDTIME", "25.5")}},
      {7, ReadReply(0x00, 0x05), {Text("SNEDTIME", "0.5")}},
      {7, ReadReply(0x01, 0x0A), {Text("SNEDTIME", "1")}},
      {8, ReadReply(0xFF, 0xFF), {Text("random_ID", "65535")}},
      {8, ReadReply(0x12, 0x34), {Text("random_ID", "4660")}},
      {9, ReadReply(0x05, 0x03), {Text("fhGPRSaddr", "5"), List("bt", 3)}},
      {9, ReadReply(0xFF, 0x08), {Text("fhGPRSaddr", "255"), List("bt", 8)}},  // the list refuses
      {10, ReadReply(0x05, 0x03), {List("bt", 3)}},
      {11, ReadReply(0x00, 0x04), {List("DEP", 4)}},
      {12, ReadReply(0x00, 0xC8), {Text("DEAT", "200")}},
      {13, ReadReply(0x00, 0x01), {Text("DEDT", "1")}},
      {14, ReadReply(0x03, 0x57), {Text("DACOUT_Conversion_H", "85.5")}},
      {14, ReadReply(0xF8, 0x00), {Text("DACOUT_Conversion_H", "-204.8")}},
      {15, ReadReply(0xFF, 0x38), {Text("DACOUT_Conversion_L", "-20")}},
      {16, ReadReply(0x01, 0x2C), {Text("PWM_PSC", "44")}},  // byte 4 alone
      {17, ReadReply(0xFF, 0xFF), {Text("PWM_DATA", "65535")}},
      {18, ReadReply(0xFF, 0xF1), {Text("ntcjust", "-1.5")}},
      {19, ReadReply(0xFF, 0xFF), {Text("RESDATA", "65535")}},
      {19, ReadReply(0x01, 0x2C), {Text("RESDATA", "300")}},
      {31, ReadReply(0xF8, 0x00), {Text("tadjust", "-204.8")}},  // no error text here
      {31, ReadReply(0x00, 0x00), {Text("tadjust", "0")}},
      {31, ReadReply(0xFF, 0xFB), {Text("tadjust", "-0.5")}},
      {31, ReadReply(0x7F, 0xFF), {Text("tadjust", "3276.7")}},
      {31, ReadReply(0x80, 0x00), {Text("tadjust", "-3276.8")}},
      {36, ReadReply(0x00, 0x1E), {List("sensor_type", 10)}},
      {36, ReadReply(0x00, 0x10), {List("sensor_type", 2)}},
      {36, ReadReply(0x00, 0x1F), {List("sensor_type", 11)}},  // beyond the list: it refuses
      {36, ReadReply(0x00, 0x02), {List("sensor_type", -1)}},
      {50, ReadReply(0x00, 0x02), {List("usart_stop", 2)}},
      {51, ReadReply(0x00, 0x01), {List("usart_PS", 1)}},
      // Writes and unknown kinds only log.
      {0, ReadReply(0x00, 0xEB), {}},
      {0, {0x01, 0x06, 0x00, 0x04, 0xFF, 0xF1, 0x48, 0x7F}, {}},
      {1, ReadReply(0x00, 0xEB), {}},
      {20, ReadReply(0x00, 0xEB), {}},
      {-1, ReadReply(0x00, 0xEB), {}},
      {INT32_MAX, ReadReply(0x00, 0xEB), {}},
  };
  // Cases that stand out: 0xFF38 is -200 tenths and shows "-20"; only 0xF800 exactly is the error
  // value, while 0xF801 still shows "-204.7". Kinds 7 and 16 read byte 4 alone, so 0x010A gives 10
  // tenths, "1". Kinds 8, 17 and 19 are unsigned, so 0xFFFF is 65535. Kind 36 maps the register to
  // a list position rather than using it as one: 30 gives 10, 16 gives 2 and 2 gives -1.
  for (const Case& c : cases) {
    // The trace names the kind and the frame, because one loop covers every case.
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ": " << GetHEXString(c.rx));
    const DecodedReply reply = DecodeReply(c.kind, c.rx, '.');
    EXPECT_EQ(reply.updates, c.expected);
    // A reply with function 0x03 or 0x06 is never an exception.
    EXPECT_FALSE(reply.exception_code);
  }
}

// Only tenths values take the separator; the integer RESDATA shows none.
TEST(DecodeReply, ShowsTenthsWithTheGivenSeparator) {
  EXPECT_EQ(DecodeReply(2, ReadReply(0x00, 0xEB), ',').updates, Updates{Text("TC", "23,5")});
  EXPECT_EQ(DecodeReply(7, ReadReply(0x00, 0x05), ',').updates, Updates{Text("SNEDTIME", "0,5")});
  EXPECT_EQ(DecodeReply(19, ReadReply(0x01, 0x2C), ',').updates, Updates{Text("RESDATA", "300")});
}

// Every read of the command table has a decoding, and it fills the controls that the read
// prepared, so a reply puts back what the click cleared.
TEST(DecodeReply, EveryReadOfTheCommandTableIsDecodedIntoWhatItPrepared) {
  int reads = 0;
  for (const CommandRow& row : CommandTable()) {
    // Only read rows (function 0x03) are checked; their replies decode with the value 1.
    if (row.function != 0x03) continue;
    ++reads;
    SCOPED_TRACE(row.button);
    const DecodedReply reply = DecodeReply(row.kind, ReadReply(0x00, 0x01), '.');
    ASSERT_FALSE(reply.updates.empty());
    for (const PreparedControl& prepared : row.prepare) {
      // A prepared entry with an empty control name has nothing to refill.
      if (prepared.control.empty()) continue;
      bool filled = false;
      // It is enough for any one update to name the control; the update's kind is not checked.
      for (const ControlUpdate& u : reply.updates) filled |= u.control == prepared.control;
      EXPECT_TRUE(filled) << prepared.control;
    }
  }
  // Pins the number of reads, which matches the 21 kinds that the short-reply test goes through.
  EXPECT_EQ(reads, 21);
}

TEST(DecodeReply, ResetConfirmedOnlyByTheEchoOfTheGuardValue) {
  const uint8_t high = kResetGuardValue >> 8, low = kResetGuardValue & 0xFF;
  // A write echo: station, function 0x06, register 0x0109 in two bytes, the guard value high byte
  // first at indices 4 and 5, then the CRC.
  ByteArray echo{0x01, 0x06, 0x01, 0x09, high, low, 0, 0};
  GetCRC(echo, 6, echo[6], echo[7]);
  EXPECT_EQ(DecodeReply(4, echo, '.').updates, Updates{Message("复位成功")});

  ByteArray other = echo;
  // Each altered echo below must fail to confirm, so the comparison covers both bytes, their order
  // and their place in the frame.
  other[5] ^= 0x01;
  EXPECT_TRUE(DecodeReply(4, other, '.').updates.empty()) << "another value";
  other = echo;
  other[4] ^= 0x80;
  EXPECT_TRUE(DecodeReply(4, other, '.').updates.empty()) << "another high byte";
  const ByteArray swapped{0x01, 0x06, 0x01, 0x09, low, high, 0, 0};
  EXPECT_TRUE(DecodeReply(4, swapped, '.').updates.empty()) << "low byte first";
  EXPECT_TRUE(DecodeReply(4, ReadReply(high, low), '.').updates.empty())
      << "a read reply holds the value in bytes 3 and 4, not 4 and 5";
  // Five bytes end before index 5, so the low byte of the value is missing.
  const ByteArray no_byte5(echo.begin(), echo.begin() + 5);
  EXPECT_TRUE(DecodeReply(4, no_byte5, '.').updates.empty());
  EXPECT_TRUE(DecodeReply(0, echo, '.').updates.empty()) << "only kind 4 confirms";
}

// A reply that lacks a byte leaves its control alone; bytes present are still used.
TEST(DecodeReply, ShortRepliesTouchOnlyWhatTheirBytesCover) {
  // These are the read kinds from the first test; each must ignore any frame too short to reach
  // the bytes it uses.
  const int32_t kinds[] = {2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                           14, 15, 16, 17, 18, 19, 31, 36, 50, 51};
  const ByteArray full = ReadReply(0x05, 0x03);
  for (int32_t kind : kinds) {
    SCOPED_TRACE(kind);
    for (std::size_t size = 0; size <= 4; ++size) {
      SCOPED_TRACE(size);
      // A span over the first `size` bytes, so nothing past them can be read.
      const std::span<const uint8_t> rx(full.data(), size);
      const DecodedReply reply = DecodeReply(kind, rx, '.');
      // Kind 9 is the only kind that uses byte 3 on its own; four bytes reach it but not byte 4.
      if (kind == 9 && size == 4) {
        EXPECT_EQ(reply.updates, Updates{Text("fhGPRSaddr", "5")}) << "byte 3 only";
      } else {
        EXPECT_TRUE(reply.updates.empty());
      }
    }
    // Five bytes reach index 4; no CRC is needed for decoding.
    EXPECT_FALSE(DecodeReply(kind, std::span<const uint8_t>(full.data(), 5), '.').updates.empty())
        << "bytes 3 and 4 are all a read needs";
  }
}

// An exception is recognised by the function byte at index 1 with its top bit set, and its code
// sits at index 2, whatever the request kind.
TEST(DecodeReply, ExceptionRepliesAreReportedNotDecoded) {
  // Station 1 refusing a read with "illegal data address": 01 83 02 C0 F1.
  const ByteArray exception{0x01, 0x83, 0x02, 0xC0, 0xF1};
  for (int32_t kind : {2, 4, 9, 36, 0}) {
    SCOPED_TRACE(kind);
    const DecodedReply reply = DecodeReply(kind, exception, '.');
    EXPECT_TRUE(reply.updates.empty());
    ASSERT_TRUE(reply.exception_code);
    EXPECT_EQ(*reply.exception_code, 0x02);
  }
  const ByteArray write_refused{0x01, 0x86, 0x04, 0x00, 0x00, 0x00, 0x00};
  // A refused write (0x86) reports its code the same way.
  EXPECT_EQ(DecodeReply(0, write_refused, '.').exception_code, 0x04);
  EXPECT_TRUE(DecodeReply(2, write_refused, '.').updates.empty());

  // Two bytes: the function byte marks an exception, but there is no code to report.
  const ByteArray no_code{0x01, 0x83};
  const DecodedReply bare = DecodeReply(2, no_code, '.');
  EXPECT_TRUE(bare.updates.empty());
  EXPECT_FALSE(bare.exception_code) << "no byte 2 to report";
  EXPECT_FALSE(DecodeReply(2, ByteArray{0x83}, '.').exception_code) << "byte 0 is the station";
  // 0x83 at index 0 is only a station number; index 1 holds a plain read.
  EXPECT_FALSE(DecodeReply(2, ByteArray{0x83, 0x03, 0x02, 0x00, 0xEB}, '.').exception_code);
}

// Byte 4 alone sets the colour: up to 128 it is 255 times the byte (2 gives 510, 128 gives 32640),
// and from 129 up it stays 0x0000FF.
TEST(DecodeReply, LampFollowsTheSwitchAndStaysRedForLargeValues) {
  const std::pair<uint8_t, uint32_t> cases[] = {
      {0, 0x000000}, {1, 0x0000FF}, {2, 510}, {128, 32640}, {129, 0x0000FF}, {255, 0x0000FF},
  };
  for (auto [byte4, colour] : cases) {
    SCOPED_TRACE(static_cast<int>(byte4));
    EXPECT_EQ(DecodeReply(5, ReadReply(0x00, byte4), '.').updates, Updates{Fill(colour)});
  }
}

// A tenths digit of zero is dropped (250 is "25", -20 is "-2"), and the minus sign stays when the
// whole part is zero (-5 is "-0.5"). INT32_MIN must yield its exact digits.
TEST(FormatTenths, WholePartAndANonZeroTenthsDigit) {
  const std::tuple<int32_t, char, const char*> cases[] = {
      {235, '.', "23.5"},
      {250, '.', "25"},
      {-5, '.', "-0.5"},
      {-2048, '.', "-204.8"},
      {0, '.', "0"},
      {5, '.', "0.5"},
      {-20, '.', "-2"},
      {-10, '.', "-1"},
      {1001, '.', "100.1"},
      {32767, '.', "3276.7"},
      {-32768, '.', "-3276.8"},
      {235, ',', "23,5"},
      {-5, ',', "-0,5"},
      {INT32_MAX, '.', "214748364.7"},
      {INT32_MIN, '.', "-214748364.8"},
  };
  for (const auto& [tenths, separator, text] : cases) {
    SCOPED_TRACE(tenths);
    EXPECT_EQ(FormatTenths(tenths, separator), text);
  }
}

// The high byte comes first and the pair is read as a signed 16-bit number, so 0x8000 is -32768
// and 0xFFFF is -1.
TEST(ByteToInteger, SignedSixteenBitsFromHighAndLowByte) {
  const std::tuple<uint8_t, uint8_t, float> cases[] = {
      {0x00, 0x00, 0.0f},      {0x01, 0x2C, 300.0f},   {0x7F, 0xFF, 32767.0f},
      {0x80, 0x00, -32768.0f}, {0xF8, 0x00, -2048.0f}, {0xFF, 0xFF, -1.0f},
  };
  for (const auto& [a, b, expected] : cases) {
    SCOPED_TRACE(testing::Message() << int{a} << " " << int{b});
    // Seeded with a value that no case expects, so a call that leaves the output untouched fails.
    float value = 12345.0f;
    byte_to_Integer(value, a, b);
    EXPECT_EQ(value, expected);
  }
}

}  // namespace
}  // namespace tqm
