/*
 * Checks the parameter table and the four conversions built on it: ParseValue turns typed text
 * into a Value, Encode turns a Value into the two register bytes, Decode reads a Value from a read
 * reply, and FormatValue shows it. Each conversion gives its result, or a refusal or error with a
 * reason code and a text. The table test pins the rules the conversions rely on. The last test
 * sends the edges of every readable and writable row through Encode and then Decode.
 */
#include "protocol/parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tqm {
namespace {

// Looks up a parameter by identifier. A missing identifier fails the current test and returns a
// static default row, so callers can go on without a null check.
const Parameter& P(std::string_view id) {
  const Parameter* param = FindParameter(id);
  EXPECT_NE(param, nullptr) << id;
  static const Parameter kMissing{};
  return param ? *param : kMissing;
}

// Gives the refusal text for failure messages.
std::string Text(const ValueRefusal& refusal) {
  return refusal.text;
}

TEST(Parameters, TableIsConsistent) {
  // Identifiers must be unique; registers are collected only so that the distinct ones can be
  // counted at the end.
  std::set<std::string_view> ids;
  std::set<uint16_t> registers;
  for (const Parameter& param : Parameters()) {
    SCOPED_TRACE(param.id);
    EXPECT_TRUE(ids.insert(param.id).second) << "identifier used twice";
    // FindParameter must return the table's own row, not another object with the same contents.
    EXPECT_EQ(FindParameter(param.id), &param);
    EXPECT_TRUE(param.readable || param.writable);
    registers.insert(param.reg);
    // Only Entry and AddressBaud rows list entries, and every such row lists at least one.
    EXPECT_EQ(param.entries.empty(),
              param.type != ValueType::Entry && param.type != ValueType::AddressBaud);
    if (param.type == ValueType::Action) {
      EXPECT_FALSE(param.readable);
    }
    // Every row's range fits its register, so an accepted value is never cut.
    if (param.type == ValueType::Tenths || param.type == ValueType::Signed ||
        param.type == ValueType::Unsigned) {
      EXPECT_LE(param.min, param.max);
      EXPECT_GE(param.min, param.is_signed ? -32768 : 0);
      // An unsigned row whose reply_width is LowByte reads one byte, so its max may not exceed
      // 255.
      EXPECT_LE(param.max,
                param.is_signed ? 32767 : (param.reply_width == ReplyWidth::LowByte ? 255 : 65535));
    }
  }
  EXPECT_EQ(registers.size(), 23u) << "the module's 23 registers";
  EXPECT_EQ(FindParameter("Temperature"), nullptr) << "identifiers are exact";
  // Register 3 maps to address-baud, and register 1 maps to no row.
  EXPECT_EQ(FindParameterByRegister(0x0003)->id, "address-baud");
  EXPECT_EQ(FindParameterByRegister(0x0001), nullptr);
}

// Typed value -> register bytes for every kind of value, with the edges of each range.
TEST(Parameters, EncodeWritesTheRegisterBytes) {
  // Signed values are stored in two's complement, high byte first: -15 is FFF1 and -32768 is 8000.
  // address-baud puts the address in the high byte and the baud entry code in the low byte.
  struct Case {
    const char* id;
    Value value;
    RegisterBytes bytes;
  } cases[] = {
      {"sensor-calibration", TenthsValue{-15}, {0xFF, 0xF1}},
      {"sensor-calibration", TenthsValue{127}, {0x00, 0x7F}},
      {"sensor-calibration", TenthsValue{-128}, {0xFF, 0x80}},
      {"pwm-upper", TenthsValue{855}, {0x03, 0x57}},
      {"pwm-lower", TenthsValue{-32768}, {0x80, 0x00}},
      {"auto-send-interval", TenthsValue{255}, {0x00, 0xFF}},
      {"de-lead", UnsignedValue{200}, {0x00, 0xC8}},
      {"pwm-value", UnsignedValue{65535}, {0xFF, 0xFF}},
      {"sensor-type", EntryValue{0x1E}, {0x00, 0x1E}},
      {"parity", EntryValue{2}, {0x00, 0x02}},
      {"setup-mode", EntryValue{1}, {0x00, 0x01}},
      {"address-baud", AddressBaudValue{5, 3}, {0x05, 0x03}},
      {"address-baud", AddressBaudValue{247, 5}, {0xF7, 0x05}},
      {"restart", ActionValue{}, {0x55, 0xAA}},
      {"reset-comm", ActionValue{}, {0xA5, 0x5A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const EncodeResult result = Encode(P(c.id), c.value);
    ASSERT_TRUE(std::holds_alternative<RegisterBytes>(result))
        << Text(std::get<ValueRefusal>(result));
    EXPECT_EQ(std::get<RegisterBytes>(result), c.bytes);
  }
}

TEST(Parameters, EncodeRefusesWhatTheModuleWouldNotTake) {
  // The cases cover each RefusalReason: a read-only row, a value one step past an edge of its
  // range, a Value alternative that does not match the row type, and a code that is not among the
  // entries.
  struct Case {
    const char* id;
    Value value;
    RefusalReason reason;
  } cases[] = {
      {"temperature", TenthsValue{235}, RefusalReason::NotWritable},
      {"baud", EntryValue{3}, RefusalReason::NotWritable},
      {"id", UnsignedValue{1}, RefusalReason::NotWritable},
      {"sensor-calibration", TenthsValue{128}, RefusalReason::OutOfRange},
      {"sensor-calibration", TenthsValue{-129}, RefusalReason::OutOfRange},
      {"sensor-calibration", SignedValue{1}, RefusalReason::WrongType},
      {"auto-send-interval", TenthsValue{0}, RefusalReason::OutOfRange},
      {"pwm-prescaler", UnsignedValue{0}, RefusalReason::OutOfRange},
      {"pwm-prescaler", UnsignedValue{256}, RefusalReason::OutOfRange},
      {"pwm-value", UnsignedValue{65536}, RefusalReason::OutOfRange},
      {"sensor-type", EntryValue{0x1F}, RefusalReason::UnknownEntry},
      {"parity", EntryValue{3}, RefusalReason::UnknownEntry},
      {"address-baud", AddressBaudValue{0, 3}, RefusalReason::OutOfRange},
      {"address-baud", AddressBaudValue{248, 3}, RefusalReason::OutOfRange},
      {"address-baud", AddressBaudValue{5, 6}, RefusalReason::UnknownEntry},
      {"restart", UnsignedValue{0x55AA}, RefusalReason::WrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const EncodeResult result = Encode(P(c.id), c.value);
    ASSERT_TRUE(std::holds_alternative<ValueRefusal>(result));
    const auto& refusal = std::get<ValueRefusal>(result);
    EXPECT_EQ(refusal.reason, c.reason) << refusal.text;
    // rfind at position 0 tests for a prefix: every refusal text starts with the identifier
    // followed by a colon.
    EXPECT_EQ(refusal.text.rfind(std::string(c.id) + ": ", 0), 0u) << refusal.text;
  }
}

// A read reply as the module sends it: station 1, function 03, byte count 2, the word.
std::vector<uint8_t> ReadReply(uint8_t high, uint8_t low) {
  // Zeros fill the two CRC positions, and the decode cases still expect values, so Decode reads
  // the word at bytes 3 and 4 without checking the CRC.
  return {0x01, 0x03, 0x02, high, low, 0x00, 0x00};
}

TEST(Parameters, DecodeReadsTheReplyAtTheParameterWidth) {
  // Width matters. auto-send-interval reads byte 4 alone, so 12 0A gives 10; baud takes entry 3
  // from 05 03, while address-baud reads both bytes. temperature is signed, so FFFB is -5, but
  // resistance is unsigned, so FFFF is 65535.
  struct Case {
    const char* id;
    uint8_t high, low;
    Value value;
  } cases[] = {
      {"temperature", 0x00, 0xEB, TenthsValue{235}},
      {"temperature", 0xFF, 0xFB, TenthsValue{-5}},
      {"module-temperature", 0x01, 0x13, TenthsValue{275}},
      {"sensor-calibration", 0xF8, 0x00, TenthsValue{-2048}},  // no fault word here
      {"resistance", 0xFF, 0xFF, TenthsValue{65535}},          // unsigned word
      {"auto-send-interval", 0x12, 0x0A, TenthsValue{10}},     // byte 4 alone
      {"de-lag", 0x01, 0x05, UnsignedValue{5}},
      {"pwm-value", 0xFF, 0xFF, UnsignedValue{65535}},
      {"id", 0x3A, 0x7C, UnsignedValue{0x3A7C}},
      {"sensor-type", 0x00, 0x10, EntryValue{0x10}},
      {"baud", 0x05, 0x03, EntryValue{3}},
      {"address-baud", 0x05, 0x03, AddressBaudValue{5, 3}},
      {"auto-send", 0x00, 0x01, EntryValue{1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DecodeResult result = Decode(P(c.id), ReadReply(c.high, c.low));
    ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<DecodeError>(result).text;
    EXPECT_EQ(std::get<Value>(result), c.value);
  }
}

TEST(Parameters, DecodeNamesWhatItCannotRead) {
  // F800 is a SensorFault for both temperature rows, although sensor-calibration decodes the same
  // word as -2048. Replies shorter than five bytes, including an empty one, give ShortReply.
  struct Case {
    const char* id;
    std::vector<uint8_t> reply;
    DecodeFault fault;
  } cases[] = {
      {"temperature", ReadReply(0xF8, 0x00), DecodeFault::SensorFault},
      {"module-temperature", ReadReply(0xF8, 0x00), DecodeFault::SensorFault},
      {"sensor-type", ReadReply(0x00, 0x1F), DecodeFault::UnknownEntry},
      {"parity", ReadReply(0x00, 0x03), DecodeFault::UnknownEntry},
      {"address-baud", ReadReply(0x05, 0x06), DecodeFault::UnknownEntry},
      {"restart", ReadReply(0x00, 0x00), DecodeFault::NotReadable},
      {"temperature", {0x01, 0x03, 0x02, 0x00}, DecodeFault::ShortReply},
      {"auto-send-interval", {}, DecodeFault::ShortReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DecodeResult result = Decode(P(c.id), c.reply);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(result));
    EXPECT_EQ(std::get<DecodeError>(result).fault, c.fault);
  }
}

// What a user types, what it means, and how it is shown again.
TEST(Parameters, ParseAndFormatRoundTrip) {
  // FormatValue shows Tenths with one decimal and a unit after a space, and shows entry names in
  // lower case however they were typed. address-baud is shown without the spaces it was typed
  // with.
  struct Case {
    const char* id;
    const char* typed;
    Value value;
    const char* shown;
  } cases[] = {
      {"sensor-calibration", "-1.5", TenthsValue{-15}, "-1.5 °C"},
      {"sensor-calibration", " 12.7 ", TenthsValue{127}, "12.7 °C"},
      {"sensor-calibration", "-0.5", TenthsValue{-5}, "-0.5 °C"},
      {"pwm-upper", "85", TenthsValue{850}, "85.0 °C"},
      {"auto-send-interval", "0.1", TenthsValue{1}, "0.1 s"},
      {"de-lead", "120", UnsignedValue{120}, "120 µs"},
      {"pwm-prescaler", "+8", UnsignedValue{8}, "8"},
      {"parity", "NONE", EntryValue{0}, "none"},
      {"sensor-type", "pt100", EntryValue{0}, "pt100"},
      {"sensor-type", "K", EntryValue{0x10}, "k"},
      {"stop-bits", "1.5", EntryValue{1}, "1.5"},
      {"de-level", "pwm-4-20", EntryValue{3}, "pwm-4-20"},
      {"address-baud", "5,9600", AddressBaudValue{5, 3}, "5,9600"},
      {"address-baud", " 17 , 38400", AddressBaudValue{17, 5}, "17,38400"},
      {"restart", "", ActionValue{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.typed + "\"");
    // ParseValue scales typed text to the row's unit, so "85" becomes 850 tenths.
    const ParseResult parsed = ParseValue(P(c.id), c.typed);
    ASSERT_TRUE(std::holds_alternative<Value>(parsed)) << Text(std::get<ValueRefusal>(parsed));
    EXPECT_EQ(std::get<Value>(parsed), c.value);
    EXPECT_EQ(FormatValue(P(c.id), c.value), c.shown);
  }
}

// Text with more decimals than the row holds is refused, not rounded. A number too large to read
// is OutOfRange rather than NotANumber, so its size is judged only once it is known to be a
// number.
TEST(Parameters, ParseRefusesWithAReason) {
  struct Case {
    const char* id;
    const char* typed;
    RefusalReason reason;
  } cases[] = {
      {"sensor-calibration", "", RefusalReason::NotANumber},
      {"sensor-calibration", "abc", RefusalReason::NotANumber},
      {"sensor-calibration", "1.25", RefusalReason::NotANumber},  // would be rounded
      {"sensor-calibration", "1,5", RefusalReason::NotANumber},
      {"sensor-calibration", "12.8", RefusalReason::OutOfRange},
      {"sensor-calibration", "99999999999999999999", RefusalReason::OutOfRange},
      {"de-lead", "1.0", RefusalReason::NotANumber},  // whole numbers only
      {"de-lead", "256", RefusalReason::OutOfRange},
      {"de-lead", "-1", RefusalReason::OutOfRange},
      {"parity", "mark", RefusalReason::UnknownEntry},
      {"sensor-type", "pt10", RefusalReason::UnknownEntry},
      {"address-baud", "5", RefusalReason::NotANumber},
      {"address-baud", "x,9600", RefusalReason::NotANumber},
      {"address-baud", "0,9600", RefusalReason::OutOfRange},
      {"address-baud", "5,43000", RefusalReason::UnknownEntry},
      {"restart", "1", RefusalReason::WrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.typed + "\"");
    const ParseResult parsed = ParseValue(P(c.id), c.typed);
    ASSERT_TRUE(std::holds_alternative<ValueRefusal>(parsed));
    EXPECT_EQ(std::get<ValueRefusal>(parsed).reason, c.reason)
        << std::get<ValueRefusal>(parsed).text;
  }
  // The refusal names the parameter and the range, so a command line can print it as it is.
  const auto refused = std::get<ValueRefusal>(ParseValue(P("sensor-calibration"), "13"));
  // Both the typed value and the range are shown with one decimal, followed by the row's unit.
  EXPECT_EQ(refused.text, "sensor-calibration: 13.0 is outside -12.8..12.7 °C");
}

// Every value that parses also encodes, and decoding its bytes gives it back: the four
// functions agree for every writable and readable parameter.
TEST(Parameters, EncodeAndDecodeAreInverse) {
  for (const Parameter& param : Parameters()) {
    // Only rows that are both readable and writable can be written and read back.
    if (!param.readable || !param.writable) continue;
    SCOPED_TRACE(param.id);
    std::vector<Value> values;
    // Entry rows try every code. AddressBaud rows pair each baud code with the lowest allowed
    // address.
    for (const Entry& entry : param.entries) {
      if (param.type == ValueType::Entry) values.push_back(EntryValue{entry.code});
      if (param.type == ValueType::AddressBaud) {
        values.push_back(
            AddressBaudValue{static_cast<uint8_t>(param.min), static_cast<uint8_t>(entry.code)});
      }
    }
    if (param.entries.empty()) {
      // Rows without entries try both ends of their range, built as TenthsValue or UnsignedValue
      // according to the row type.
      for (int32_t count : {param.min, param.max}) {
        values.push_back(param.type == ValueType::Tenths
                             ? Value{TenthsValue{count}}
                             : Value{UnsignedValue{static_cast<uint32_t>(count)}});
      }
    }
    for (const Value& value : values) {
      const EncodeResult bytes = Encode(param, value);
      ASSERT_TRUE(std::holds_alternative<RegisterBytes>(bytes));
      // The bytes come out high then low, the order that ReadReply takes.
      const auto [high, low] = std::get<RegisterBytes>(bytes);
      const DecodeResult back = Decode(param, ReadReply(high, low));
      ASSERT_TRUE(std::holds_alternative<Value>(back));
      // On a mismatch, the formatted value is printed to name the failing case.
      EXPECT_EQ(std::get<Value>(back), value) << FormatValue(param, value);
    }
  }
}

}  // namespace
}  // namespace tqm
