/*
 * Tests turning a button's table row and its form inputs into a Modbus request. Inputs gathers the
 * station text, value text, list positions and decimal separator, and Row finds the table row by
 * button name. BuildRequest returns either a Request (hex text and reply kind) or a Refusal (kind,
 * control, message). The tests compare built frames, CRC included, against independently computed
 * bytes, and check the table against the parameter table. They also cover the rounding and range
 * of each value encoding, the order in which refusals are chosen, and the sensor-type code map.
 */
#include "ui/command_buttons.h"

#include <gtest/gtest.h>

#include <set>

#include "protocol/guard_values.h"

namespace tqm {
namespace {

// A position or list of -1 stands for nothing chosen; the separator is the decimal mark used to
// read numbers.
CommandInputs Inputs(std::string station, std::string text = "", int position = -1, int list = -1,
                     char separator = '.') {
  return {std::move(station), std::move(text), position, list, separator};
}

const CommandRow& Row(std::string_view button) {
  // An unknown button records a failure and yields a static empty row, so the test goes on instead
  // of dereferencing null.
  const CommandRow* row = FindCommand(button);
  EXPECT_NE(row, nullptr) << button;
  static const CommandRow kMissing{};
  return row ? *row : kMissing;
}

// The request's text, or a failure naming the refusal.
testing::AssertionResult Built(std::string_view button, const CommandInputs& in, Request& out) {
  const BuildResult result = BuildRequest(Row(button), in);
  if (const auto* refusal = std::get_if<Refusal>(&result)) {
    return testing::AssertionFailure()
           << button << " refused: " << refusal->control << " " << refusal->message;
  }
  // out is written only on success; after a refusal it keeps whatever it held before.
  out = std::get<Request>(result);
  return testing::AssertionSuccess();
}

std::optional<Refusal> Refused(std::string_view button, const CommandInputs& in) {
  const BuildResult result = BuildRequest(Row(button), in);
  if (const auto* refusal = std::get_if<Refusal>(&result)) return *refusal;
  return std::nullopt;
}

// Every button for station 17 (prefix 11) with a representative value. The frames, CRC
// included, were written out from the register map and their CRCs computed with pymodbus's
// computeCRC, not with this project's codec.
TEST(CommandTable, EveryButtonSendsItsFrameForStation17) {
  struct Case {
    const char* button;
    std::string text;
    int position;
    int list;
    int32_t kind;
    ByteArray frame;
  } cases[] = {
      {"Command8", "", -1, -1, 2, {0x11, 0x03, 0x00, 0x00, 0x00, 0x01, 0x86, 0x9A}},
      {"Command20", "", -1, -1, 9, {0x11, 0x03, 0x00, 0x03, 0x00, 0x01, 0x76, 0x9A}},
      {"Command7", "", -1, -1, 10, {0x11, 0x03, 0x00, 0x03, 0x00, 0x01, 0x76, 0x9A}},
      {"Command10", "", -1, -1, 31, {0x11, 0x03, 0x00, 0x04, 0x00, 0x01, 0xC7, 0x5B}},
      {"Command11", "", -1, -1, 3, {0x11, 0x03, 0x00, 0x05, 0x00, 0x01, 0x96, 0x9B}},
      {"Command42", "", -1, -1, 18, {0x11, 0x03, 0x00, 0x06, 0x00, 0x01, 0x66, 0x9B}},
      {"Command35", "", -1, -1, 36, {0x11, 0x03, 0x00, 0x07, 0x00, 0x01, 0x37, 0x5B}},
      {"Command65", "", -1, -1, 50, {0x11, 0x03, 0x00, 0x08, 0x00, 0x01, 0x07, 0x58}},
      {"Command55", "", -1, -1, 51, {0x11, 0x03, 0x00, 0x09, 0x00, 0x01, 0x56, 0x98}},
      {"Command2", "", -1, -1, 5, {0x11, 0x03, 0x00, 0x0E, 0x00, 0x01, 0xE7, 0x59}},
      {"Command26", "", -1, -1, 7, {0x11, 0x03, 0x00, 0x0F, 0x00, 0x01, 0xB6, 0x99}},
      {"Command24", "", -1, -1, 6, {0x11, 0x03, 0x00, 0x10, 0x00, 0x01, 0x87, 0x5F}},
      {"Command36", "", -1, -1, 8, {0x11, 0x03, 0x00, 0x21, 0x00, 0x01, 0xD6, 0x90}},
      {"Command41", "", -1, -1, 19, {0x11, 0x03, 0x00, 0x50, 0x00, 0x01, 0x86, 0x8B}},
      {"Command16", "", -1, -1, 11, {0x11, 0x03, 0x01, 0x0B, 0x00, 0x01, 0xF6, 0xA4}},
      {"Command15", "", -1, -1, 12, {0x11, 0x03, 0x01, 0x0C, 0x00, 0x01, 0x47, 0x65}},
      {"Command18", "", -1, -1, 13, {0x11, 0x03, 0x01, 0x0D, 0x00, 0x01, 0x16, 0xA5}},
      {"Command37", "", -1, -1, 16, {0x11, 0x03, 0x01, 0x0E, 0x00, 0x01, 0xE6, 0xA5}},
      {"Command40", "", -1, -1, 17, {0x11, 0x03, 0x01, 0xA4, 0x00, 0x01, 0xC6, 0x85}},
      {"Command29", "", -1, -1, 14, {0x11, 0x03, 0x02, 0x1C, 0x00, 0x01, 0x46, 0xE4}},
      {"Command31", "", -1, -1, 15, {0x11, 0x03, 0x02, 0x30, 0x00, 0x01, 0x87, 0x2D}},
      {"Command13", "", -1, -1, 0, {0x11, 0x06, 0x01, 0x0A, 0x00, 0x01, 0x6B, 0x64}},
      {"Command12", "", -1, -1, 0, {0x11, 0x06, 0x01, 0x0A, 0x00, 0x00, 0xAA, 0xA4}},
      // The guard values 55 AA and A5 5A of guard_values.h.
      {"Command38", "", -1, -1, 0, {0x11, 0x06, 0x00, 0x25, 0x55, 0xAA, 0x25, 0xBE}},
      {"Command25", "", -1, -1, 4, {0x11, 0x06, 0x01, 0x09, 0xA5, 0x5A, 0xA1, 0xCF}},
      {"Command19", "", -1, -1, 0, {0x11, 0x06, 0x00, 0x0E, 0x00, 0x01, 0x2B, 0x59}},
      {"Command22", "", -1, -1, 0, {0x11, 0x06, 0x00, 0x0E, 0x00, 0x00, 0xEA, 0x99}},
      {"Command21", "5", -1, 3, 0, {0x11, 0x06, 0x00, 0x03, 0x05, 0x03, 0x38, 0x0B}},
      {"Command6", "", 4, -1, 0, {0x11, 0x06, 0x00, 0x03, 0x00, 0x04, 0x7A, 0x99}},
      {"Command9", "-1.5", -1, -1, 0, {0x11, 0x06, 0x00, 0x04, 0xFF, 0xF1, 0x4A, 0xEF}},
      {"Command43", "12.7", -1, -1, 0, {0x11, 0x06, 0x00, 0x06, 0x00, 0x7F, 0x2A, 0xBB}},
      {"Command34", "", 10, -1, 0, {0x11, 0x06, 0x00, 0x07, 0x00, 0x1E, 0xBA, 0x93}},
      {"Command64", "", 2, -1, 0, {0x11, 0x06, 0x00, 0x08, 0x00, 0x02, 0x8B, 0x59}},
      {"Command60", "", 1, -1, 0, {0x11, 0x06, 0x00, 0x09, 0x00, 0x01, 0x9A, 0x98}},
      {"Command27", "25.5", -1, -1, 0, {0x11, 0x06, 0x00, 0x0F, 0x00, 0xFF, 0xFB, 0x19}},
      {"Command3", "", 2, -1, 0, {0x11, 0x06, 0x00, 0x10, 0x00, 0x02, 0x0B, 0x5E}},
      {"Command17", "", 4, -1, 0, {0x11, 0x06, 0x01, 0x0B, 0x00, 0x04, 0xFA, 0xA7}},
      {"Command14", "200", -1, -1, 0, {0x11, 0x06, 0x01, 0x0C, 0x00, 0xC8, 0x4B, 0x33}},
      {"Command28", "1", -1, -1, 0, {0x11, 0x06, 0x01, 0x0D, 0x00, 0x01, 0xDA, 0xA5}},
      {"Command33", "300", -1, -1, 0, {0x11, 0x06, 0x01, 0x0E, 0x01, 0x2C, 0xEB, 0x28}},
      {"Command39", "-1", -1, -1, 0, {0x11, 0x06, 0x01, 0xA4, 0xFF, 0xFF, 0xCA, 0xF5}},
      {"Command30", "85.5", -1, -1, 0, {0x11, 0x06, 0x02, 0x1C, 0x03, 0x57, 0x0A, 0x2A}},
      {"Command32", "-20", -1, -1, 0, {0x11, 0x06, 0x02, 0x30, 0xFF, 0x38, 0xCA, 0xCF}},
  };
  // A set, so that comparing its size with the table's at the end proves each table button appears
  // among the cases.
  std::set<std::string_view> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    covered.insert(c.button);
    Request request;
    // Station "17" becomes the prefix byte 0x11. For example, Command9 "-1.5" is -15 tenths,
    // giving FF F1, and Command21 "5" with list 3 gives 05 03.
    ASSERT_TRUE(Built(c.button, Inputs("17", c.text, c.position, c.list), request));
    EXPECT_EQ(request.kind, c.kind);
    // The six request bytes are parsed and the CRC is appended; comparing as hex text gives a
    // readable diff on mismatch.
    const auto frame = MakeRequestFrame(request.text);
    ASSERT_TRUE(frame) << request.text;
    EXPECT_EQ(GetHEXString(*frame), GetHEXString(c.frame)) << request.text;
  }
  EXPECT_EQ(covered.size(), CommandTable().size()) << "every button once";
}

TEST(CommandTable, HoldsTheRegisterMapOnce) {
  const auto table = CommandTable();
  // 43 rows split into 21 reads and 22 writes over only 23 registers, because reads and writes
  // share registers.
  ASSERT_EQ(table.size(), 43u);
  std::set<std::string_view> buttons;
  std::set<uint16_t> registers;
  int reads = 0, writes = 0;
  for (const CommandRow& row : table) {
    SCOPED_TRACE(row.button);
    EXPECT_TRUE(buttons.insert(row.button).second) << "button named twice";
    // FindCommand must return a pointer into the table itself, not a copy, so the addresses are
    // equal.
    EXPECT_EQ(FindCommand(row.button), &row);
    registers.insert(row.reg);
    (row.function == 0x03 ? reads : writes)++;
    EXPECT_TRUE(row.function == 0x03 || row.function == 0x06);
    EXPECT_FALSE(ParameterName(row).empty());
    if (row.function == 0x03) {
      EXPECT_EQ(row.caption, "读取");
      EXPECT_EQ(row.encoding, ValueEncoding::Fixed);
      EXPECT_NE(row.kind, 0) << "every read names its decoding";
    } else {
      // Among the writes, only Command25 carries a reply kind, 4; every other write has 0.
      EXPECT_EQ(row.kind, row.button == "Command25" ? 4 : 0);
    }
  }
  EXPECT_EQ(reads, 21);
  EXPECT_EQ(writes, 22);
  EXPECT_EQ(registers.size(), 23u);
  EXPECT_EQ(FindCommand("Command1"), nullptr) << "the search button is not a parameter command";
  // The lookup is case sensitive, so "command8" finds nothing.
  EXPECT_EQ(FindCommand("command8"), nullptr);
}

// Each button names a parameter of the table and takes its register from there; reads
// name readable parameters and writes writable ones, except the "波特率" panel's write,
// which the parameter table keeps read-only (it writes 00 as the station address byte).
TEST(CommandTable, RowsTakeTheirRegisterFromTheParameterTable) {
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(row.button);
    const Parameter* param = FindParameter(row.parameter);
    ASSERT_NE(param, nullptr) << row.parameter;
    EXPECT_EQ(&ParameterOf(row), param);
    EXPECT_EQ(row.reg, param->reg);
    if (row.function == 0x03) {
      EXPECT_TRUE(param->readable);
    } else if (row.button != "Command6") {
      EXPECT_TRUE(param->writable);
    }
    // A button with its whole value names an entry of its parameter or an action.
    if (row.function == 0x06 && row.encoding == ValueEncoding::Fixed) {
      EXPECT_TRUE(param->type == ValueType::Action ? row.fixed_entry.empty()
                                                   : FindEntry(*param, row.fixed_entry) != nullptr)
          << row.fixed_entry;
    }
  }
  // The guarded writes carry the values the module and the reply decoder expect.
  for (auto [button, value] :
       {std::pair{"Command38", kRestartGuardValue}, std::pair{"Command25", kResetGuardValue}}) {
    SCOPED_TRACE(button);
    Request request;
    ASSERT_TRUE(Built(button, Inputs("1"), request));
    const auto bytes = GetByteArrForHexString(request.text, " ");
    ASSERT_TRUE(bytes);
    // Bytes 4 and 5 hold the register value, high byte first.
    EXPECT_EQ((*bytes)[4] * 256 + (*bytes)[5], value);
  }
}

// Request texts are made from the frame's bytes, so every one is upper case; the bytes
// are those the lower-case texts of earlier versions gave.
TEST(CommandTable, RequestTextsAreTheFrameBytesInHex) {
  Request request;
  ASSERT_TRUE(Built("Command37", Inputs("1"), request));
  EXPECT_EQ(request.text, "01 03 01 0E 00 01");
  ASSERT_TRUE(Built("Command27", Inputs("1", "25.5"), request));
  EXPECT_EQ(request.text, "01 06 00 0F 00 FF");
  ASSERT_TRUE(Built("Command30", Inputs("1", "-0.1"), request));
  // "-0.1" is -1 tenth, which in 16-bit two's complement is FF FF.
  EXPECT_EQ(request.text, "01 06 02 1C FF FF");
  ASSERT_TRUE(Built("Command17", Inputs("1", "", 2), request));
  EXPECT_EQ(request.text, "01 06 01 0B 00 02");
}

TEST(CommandTable, ReadsPrepareTheirControls) {
  const std::pair<const char*, std::vector<std::pair<std::string_view, Preparation>>> cases[] = {
      {"Command8", {{"TC", Preparation::Empty}}},
      {"Command20", {{"fhGPRSaddr", Preparation::OneSpace}, {"bt", Preparation::NoSelection}}},
      {"Command7", {{"bt", Preparation::NoSelection}}},
      {"Command10", {{"tadjust", Preparation::Empty}}},
      {"Command11", {{"Module_T", Preparation::Empty}}},
      {"Command42", {}},  // ntcjust keeps its old text until a reply is decoded
      {"Command35", {{"sensor_type", Preparation::NoSelection}}},
      {"Command65", {{"usart_stop", Preparation::NoSelection}}},
      {"Command55", {{"usart_PS", Preparation::NoSelection}}},
      {"Command2", {}},
      {"Command26", {{"SNEDTIME", Preparation::Empty}}},
      {"Command24", {}},
      {"Command36", {{"random_ID", Preparation::OneSpace}}},
      {"Command41", {{"RESDATA", Preparation::Empty}}},
      {"Command16", {{"DEP", Preparation::NoSelection}}},
      {"Command15", {{"DEAT", Preparation::OneSpace}}},
      {"Command18", {{"DEDT", Preparation::OneSpace}}},
      {"Command37", {{"PWM_PSC", Preparation::Empty}}},
      {"Command40", {{"PWM_DATA", Preparation::Empty}}},
      {"Command29", {{"DACOUT_Conversion_H", Preparation::Empty}}},
      {"Command31", {{"DACOUT_Conversion_L", Preparation::Empty}}},
  };
  int checked_reads = 0;
  for (const auto& [button, expected] : cases) {
    SCOPED_TRACE(button);
    std::vector<std::pair<std::string_view, Preparation>> got;
    for (const PreparedControl& p : Row(button).prepare) {
      // Empty control slots are skipped, so a read preparing nothing compares equal to an empty
      // list.
      if (!p.control.empty()) got.emplace_back(p.control, p.preparation);
    }
    EXPECT_EQ(got, expected);
    ++checked_reads;
  }
  // 21 matches the read count asserted in HoldsTheRegisterMapOnce, so every read is listed here.
  EXPECT_EQ(checked_reads, 21);
  for (const CommandRow& row : CommandTable()) {
    if (row.function != 0x06) continue;
    SCOPED_TRACE(row.button);
    // Each row has at least two preparation slots, and for every write both are empty.
    EXPECT_TRUE(row.prepare[0].control.empty() && row.prepare[1].control.empty())
        << "writes prepare nothing";
  }
}

TEST(CommandTable, ValueControlsAndSelectionChecks) {
  std::set<std::string_view> checked;
  for (const CommandRow& row : CommandTable()) {
    if (row.selection_check) checked.insert(row.button);
    SCOPED_TRACE(row.button);
    // A row has a value box exactly when its encoding is not Fixed, and a second list only for
    // AddressAndBaud.
    EXPECT_EQ(row.value_control.empty(), row.encoding == ValueEncoding::Fixed);
    EXPECT_EQ(row.list_control.empty(), row.encoding != ValueEncoding::AddressAndBaud);
  }
  EXPECT_EQ(checked, (std::set<std::string_view>{"Command6", "Command17", "Command34", "Command60",
                                                 "Command64"}));
  EXPECT_EQ(Row("Command21").value_control, "fhGPRSaddr");
  EXPECT_EQ(Row("Command21").list_control, "bt");
  EXPECT_FALSE(Row("Command21").value_from_list);
  EXPECT_EQ(Row("Command3").value_control, "protocol");
  EXPECT_TRUE(Row("Command3").value_from_list) << "the protocol position, not its text";
  EXPECT_EQ(Row("Command6").value_control, "bt");
  EXPECT_TRUE(Row("Command34").value_from_list);
  EXPECT_FALSE(Row("Command14").value_from_list);
}

TEST(CommandTable, StationAddressPrefixIsTheLowByteOfTheRoundedNumber) {
  // The number is rounded half to even and only its low byte is kept: 2.5 gives 2, 3.5 gives 4,
  // 256 gives 00, and 300 = 0x12C gives 2C. -2147483648.5 rounds to the even -2147483648, which
  // still fits 32 bits.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "00"},
      {"1", "01"},
      {"17", "11"},
      {"255", "FF"},
      {"256", "00"},
      {"300", "2C"},
      {"-1", "FF"},
      {"-256", "00"},
      {"2.5", "02"},
      {"3.5", "04"},
      {"254.5", "FE"},
      {"-0.5", "00"},
      {" 17 ", "11"},
      {"+17", "11"},
      {"2147483647", "FF"},
      {"-2147483648", "00"},
      {"2147483647.4", "FF"},
      {"-2147483648.5", "00"},  // half to even stays inside 32 bits
  };
  for (const auto& [station, prefix] : cases) {
    SCOPED_TRACE(station);
    Request request;
    ASSERT_TRUE(Built("Command8", Inputs(station), request));
    EXPECT_EQ(request.text, std::string(prefix) + " 03 00 00 00 01");
  }
  Request request;
  // With ',' as the separator, "17,4" reads as 17.4, which rounds to 17, prefix 11.
  ASSERT_TRUE(Built("Command8", Inputs("17,4", "", -1, -1, ','), request));
  EXPECT_EQ(request.text.substr(0, 2), "11") << "read with the locale's separator";
}

// Value digits (the request's last five characters) by encoding, rounding and range limits.
TEST(CommandTable, ValueEncodingsRoundHalfEvenAndKeepTheirRanges) {
  // An empty digits field means the row expects an OutOfRange refusal. In tenths, 2.25 gives 22.5,
  // which rounds to 22 = 0x16, and 2.75 gives 28 = 0x1C. For high/low, -257 / 256 truncates to -1
  // (FF) with remainder -1 (FF), and 65836 gives quotient 257 (low byte 01) with remainder 44
  // (0x2C).
  struct Case {
    const char* button;
    const char* text;
    int position;
    int list;
    const char* digits;
  } cases[] = {
      // Tenths: x 10, half to even, 16-bit two's complement.
      {"Command9", "2.25", -1, -1, "00 16"},
      {"Command9", "2.75", -1, -1, "00 1C"},
      {"Command9", "12.7", -1, -1, "00 7F"},
      {"Command9", "-12.8", -1, -1, "FF 80"},
      {"Command9", "-1.5", -1, -1, "FF F1"},
      {"Command9", "0", -1, -1, "00 00"},
      {"Command9", "-0.05", -1, -1, "00 00"},
      {"Command9", "0.15", -1, -1, "00 02"},
      {"Command9", "3276.7", -1, -1, "7F FF"},
      {"Command9", "3276.749", -1, -1, "7F FF"},
      {"Command9", "-3276.8", -1, -1, "80 00"},
      {"Command9", "-3276.85", -1, -1, "80 00"},
      {"Command27", "25.5", -1, -1, "00 FF"},
      {"Command27", "0.5", -1, -1, "00 05"},
      {"Command31", "", -1, -1, "00 01"},  // a read: the count, whatever the text holds
      // Signed: rounded to a whole number, 16-bit two's complement.
      {"Command39", "-1", -1, -1, "FF FF"},
      {"Command39", "1.5", -1, -1, "00 02"},
      {"Command39", "2.5", -1, -1, "00 02"},
      {"Command39", "-2.5", -1, -1, "FF FE"},
      {"Command39", "32767", -1, -1, "7F FF"},
      {"Command39", "32767.5", -1, -1, ""},  // 32768 after rounding: refused below
      {"Command39", "-32768", -1, -1, "80 00"},
      {"Command39", "-32768.5", -1, -1, "80 00"},
      // High/low: the quotient by 256 truncates toward zero.
      {"Command33", "300", -1, -1, "01 2C"},
      {"Command33", "255", -1, -1, "00 FF"},
      {"Command14", "-1", -1, -1, "00 FF"},
      {"Command14", "-257", -1, -1, "FF FF"},
      {"Command14", "-256", -1, -1, "FF 00"},
      {"Command28", "65536", -1, -1, "00 00"},
      {"Command28", "65836", -1, -1, "01 2C"},
      {"Command28", "1.5", -1, -1, "00 02"},
      {"Command33", "2147483647", -1, -1, "FF FF"},
      {"Command33", "-2147483648", -1, -1, "00 00"},
      {"Command3", "请选择", -1, -1, "00 FF"},  // the box's text plays no part
      {"Command3", "", 0, -1, "00 00"},
      {"Command3", "", 2, -1, "00 02"},
      // Address and baud: low 8 bits of the address, then the position or FF.
      {"Command21", "5", -1, 3, "05 03"},
      {"Command21", "5", -1, -1, "05 FF"},
      {"Command21", "300", -1, 0, "2C 00"},
      {"Command21", "-1", -1, 5, "FF 05"},
      {"Command21", "2.5", -1, 3, "02 03"},
      // List positions and sensor codes after the fixed high byte 00.
      {"Command6", "", 0, -1, "00 00"},
      {"Command6", "", 5, -1, "00 05"},
      {"Command34", "", 0, -1, "00 00"},
      {"Command34", "", 2, -1, "00 10"},
      {"Command34", "", 10, -1, "00 1E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " \"" << c.text << "\" " << c.position);
    const BuildResult result = BuildRequest(Row(c.button), Inputs("1", c.text, c.position, c.list));
    if (*c.digits == '\0') {
      ASSERT_TRUE(std::holds_alternative<Refusal>(result));
      EXPECT_EQ(std::get<Refusal>(result).kind, RefusalKind::OutOfRange);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Request>(result)) << std::get<Refusal>(result).message;
    const std::string& text = std::get<Request>(result).text;
    // Six bytes as "HH " pairs take 6 × 2 + 5 = 17 characters; substr(12) leaves the last two
    // bytes, the value.
    ASSERT_EQ(text.size(), 17u) << text;
    EXPECT_EQ(text.substr(12), c.digits) << text;
  }
}

TEST(CommandTable, NumbersAreReadWithTheGivenSeparator) {
  Request request;
  // "-1,5" read with ',' is -15 tenths, giving FF F1; "2,5" for Command39 rounds half to even to
  // 2.
  ASSERT_TRUE(Built("Command9", Inputs("1", "-1,5", -1, -1, ','), request));
  EXPECT_EQ(request.text, "01 06 00 04 FF F1");
  ASSERT_TRUE(Built("Command39", Inputs("1", "2,5", -1, -1, ','), request));
  EXPECT_EQ(request.text, "01 06 01 A4 00 02");
  for (auto [text, separator] : {std::pair{"-1.5", ','}, std::pair{"-1,5", '.'}}) {
    SCOPED_TRACE(text);
    // A number written with the other decimal mark is not a number at all, rather than being read
    // differently.
    const auto refusal = Refused("Command9", Inputs("1", text, -1, -1, separator));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RefusalKind::NotANumber);
  }
}

TEST(CommandTable, UnchosenListsAreRefusedBeforeAnythingElse) {
  for (const char* button : {"Command6", "Command17", "Command34", "Command60", "Command64"}) {
    SCOPED_TRACE(button);
    // Even with a station address that could not be read: the selection comes first.
    const auto refusal = Refused(button, Inputs("abc", "", -1, -1));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, RefusalKind::NoSelection);
    EXPECT_EQ(refusal->control, Row(button).value_control);
    EXPECT_EQ(refusal->message, "请先选择\r\n");
  }
  // The protocol and address-and-baud writes have no check: they send FF (above).
  EXPECT_FALSE(Refused("Command3", Inputs("1", "", -1)));
  EXPECT_FALSE(Refused("Command21", Inputs("1", "5", -1, -1)));
}

TEST(CommandTable, BadNumbersAreRefusedNamingTheBoxAndTheParameter) {
  struct Case {
    const char* button;
    const char* station;
    const char* text;
    RefusalKind kind;
    const char* control;
    const char* parameter;
  } cases[] = {
      {"Command8", "", "", RefusalKind::NotANumber, "Slaveaddr", "实时温度"},
      {"Command8", " ", "", RefusalKind::NotANumber, "Slaveaddr", "实时温度"},
      {"Command38", "站1", "", RefusalKind::NotANumber, "Slaveaddr", "重启模块"},
      {"Command8", "2147483648", "", RefusalKind::OutOfRange, "Slaveaddr", "实时温度"},
      {"Command8", "2147483647.5", "", RefusalKind::OutOfRange, "Slaveaddr", "实时温度"},
      {"Command8", "-2147483649", "", RefusalKind::OutOfRange, "Slaveaddr", "实时温度"},
      {"Command8", "123456789012345678901234567890", "", RefusalKind::OutOfRange, "Slaveaddr",
       "实时温度"},
      // The station address is read first: a bad value box is not reached.
      {"Command9", "x", "x", RefusalKind::NotANumber, "Slaveaddr", "传感器温度校准(-12.8-12.7)"},
      {"Command9", "1", "", RefusalKind::NotANumber, "tadjust", "传感器温度校准(-12.8-12.7)"},
      {"Command9", "1", "1.2.3", RefusalKind::NotANumber, "tadjust", "传感器温度校准(-12.8-12.7)"},
      {"Command21", "1", " ", RefusalKind::NotANumber, "fhGPRSaddr", "站地址/波特率设置"},
      {"Command14", "1", " ", RefusalKind::NotANumber, "DEAT", "DE驱动提前时间（us)"},
      {"Command28", "1", "abc", RefusalKind::NotANumber, "DEDT", "DE驱动滞后时间（us)"},
      {"Command39", "1", "1e3", RefusalKind::NotANumber, "PWM_DATA", "PWM值设置"},
      {"Command9", "1", "3276.8", RefusalKind::OutOfRange, "tadjust", "传感器温度校准(-12.8-12.7)"},
      {"Command9", "1", "3276.75", RefusalKind::OutOfRange, "tadjust",
       "传感器温度校准(-12.8-12.7)"},
      {"Command30", "1", "-3276.9", RefusalKind::OutOfRange, "DACOUT_Conversion_H",
       "PWM输出上限温度"},
      {"Command39", "1", "32767.5", RefusalKind::OutOfRange, "PWM_DATA", "PWM值设置"},
      {"Command39", "1", "-32769", RefusalKind::OutOfRange, "PWM_DATA", "PWM值设置"},
      {"Command33", "1", "2147483648", RefusalKind::OutOfRange, "PWM_PSC", "PWM分频"},
      {"Command33", "1", "-2147483649", RefusalKind::OutOfRange, "PWM_PSC", "PWM分频"},
      {"Command21", "1", "4294967296", RefusalKind::OutOfRange, "fhGPRSaddr", "站地址/波特率设置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.button << " station \"" << c.station << "\" value \"" << c.text << "\"");
    // List 3 is a valid choice, so Command21's baud list is never the cause of these refusals.
    const auto refusal = Refused(c.button, Inputs(c.station, c.text, -1, 3));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->kind, c.kind);
    EXPECT_EQ(refusal->control, c.control);
    EXPECT_NE(refusal->message.find(c.parameter), std::string::npos) << refusal->message;
    // Every refusal message names the parameter and contains "未发送".
    EXPECT_NE(refusal->message.find("未发送"), std::string::npos) << refusal->message;
  }
  // The range in the message is written with the separator given, here ',': "-3276,8～3276,7".
  const auto range = Refused("Command9", Inputs("1", "5000", -1, -1, ','));
  ASSERT_TRUE(range);
  EXPECT_NE(range->message.find("-3276,8～3276,7"), std::string::npos)
      << "the range, with the locale's separator: " << range->message;
}

TEST(CommandTable, ListPositionsNoListCanHoldAreRefusedNotSentAsSomething) {
  const struct {
    const char* button;
    int position;
    int list;
    const char* control;
  } cases[] = {
      {"Command34", 12, -1, "sensor_type"},  // no code: not sent as PT100
      {"Command34", 255, -1, "sensor_type"}, {"Command6", 256, -1, "bt"},
      {"Command64", -2, -1, "usart_stop"},   {"Command21", -1, -2, "bt"},
      {"Command21", -1, 256, "bt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.position << " " << c.list);
    const auto refusal = Refused(c.button, Inputs("1", "5", c.position, c.list));
    ASSERT_TRUE(refusal);
    // A position of -2 is treated as nothing chosen; other positions no list can hold are
    // OutOfRange.
    EXPECT_EQ(refusal->kind, c.position == -2 ? RefusalKind::NoSelection : RefusalKind::OutOfRange);
    EXPECT_EQ(refusal->control, c.control);
  }
}

TEST(SensorTypeMap, PositionsAndCodesBothWays) {
  const uint8_t codes[] = {0x00, 0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1E, 0x1F};
  for (int position = 0; position < 12; ++position) {
    SCOPED_TRACE(position);
    // The 0xEE sentinel shows whether ListIndex_to_type writes the code; for unknown positions it
    // must stay unchanged.
    uint8_t code = 0xEE;
    ListIndex_to_type(static_cast<uint8_t>(position), code);
    EXPECT_EQ(code, codes[position]);
    int16_t back = -7;
    type_to_ListIndex(codes[position], back);
    EXPECT_EQ(back, position);
  }
  for (uint8_t position : {12, 13, 100, 255}) {
    SCOPED_TRACE(static_cast<int>(position));
    uint8_t code = 0xEE;
    ListIndex_to_type(position, code);
    EXPECT_EQ(code, 0xEE) << "left as it was";
  }
  int mapped = 0;
  // Every code from 0 to 255 is scanned: exactly the 12 mapped codes give a position, and all
  // others give -1.
  for (int code = 0; code < 256; ++code) {
    int16_t position = 99;
    type_to_ListIndex(static_cast<uint8_t>(code), position);
    if (position != -1) ++mapped;
  }
  EXPECT_EQ(mapped, 12) << "every code outside the map gives -1";
  int16_t position = 99;
  // 31 is 0x1F, the last code, so it maps to position 11.
  type_to_ListIndex(31, position);
  EXPECT_EQ(position, 11);
  type_to_ListIndex(2, position);
  EXPECT_EQ(position, -1);
}

}  // namespace
}  // namespace tqm
