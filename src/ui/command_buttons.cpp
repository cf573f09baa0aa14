#include "ui/command_buttons.h"

#include <limits>

#include "protocol/guard_values.h"
#include "protocol/number_text.h"

namespace tqm {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A fixed write " 06 RH RL VH VL" composed at compile time, so the guard values live in
// guard_values.h alone and the request cannot drift from what the decoder compares.
struct FixedWriteText {
  std::array<char, 15> chars{};
  constexpr std::string_view view() const { return {chars.data(), chars.size()}; }
};

constexpr FixedWriteText ComposeFixedWrite(uint16_t reg, uint16_t value) {
  const uint8_t bytes[] = {0x06, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  FixedWriteText text;
  std::size_t i = 0;
  for (uint8_t b : bytes) {
    text.chars[i++] = ' ';
    text.chars[i++] = kHexDigits[b >> 4];
    text.chars[i++] = kHexDigits[b & 0x0F];
  }
  return text;
}

constexpr FixedWriteText kRestartText = ComposeFixedWrite(0x0025, kRestartGuardValue);
constexpr FixedWriteText kResetText = ComposeFixedWrite(0x0109, kResetGuardValue);

// Row makers: they only spell out the columns that are the same for a whole kind of row.
constexpr PreparedControl Empty(std::string_view c) {
  return {c, Preparation::Empty};
}
constexpr PreparedControl OneSpace(std::string_view c) {
  return {c, Preparation::OneSpace};
}
constexpr PreparedControl NoSelection(std::string_view c) {
  return {c, Preparation::NoSelection};
}

constexpr CommandRow Read(std::string_view button, std::string_view panel, uint16_t reg,
                          std::string_view fixed, int32_t kind, PreparedControl first = {},
                          PreparedControl second = {}) {
  return {.button = button,
          .panel = panel,
          .caption = "读取",
          .function = 0x03,
          .reg = reg,
          .fixed_text = fixed,
          .encoding = ValueEncoding::Fixed,
          .value_control = "",
          .list_control = "",
          .selection_check = false,
          .kind = kind,
          .prepare = {first, second},
          .value_from_list = false};
}

constexpr CommandRow Fixed(std::string_view button, std::string_view panel,
                           std::string_view caption, uint16_t reg, std::string_view fixed,
                           int32_t kind = 0) {
  return {.button = button,
          .panel = panel,
          .caption = caption,
          .function = 0x06,
          .reg = reg,
          .fixed_text = fixed,
          .encoding = ValueEncoding::Fixed,
          .value_control = "",
          .list_control = "",
          .selection_check = false,
          .kind = kind,
          .prepare = {},
          .value_from_list = false};
}

// Where a write's value comes from: a text box, a list, or a list that must have a selection.
enum class From { Text, List, CheckedList };

constexpr CommandRow Write(std::string_view button, std::string_view panel, uint16_t reg,
                           std::string_view fixed, ValueEncoding encoding, std::string_view control,
                           From from, std::string_view list = "") {
  return {.button = button,
          .panel = panel,
          .caption = "设置",
          .function = 0x06,
          .reg = reg,
          .fixed_text = fixed,
          .encoding = encoding,
          .value_control = control,
          .list_control = list,
          .selection_check = from == From::CheckedList,
          .kind = 0,
          .prepare = {},
          .value_from_list = from != From::Text};
}

using E = ValueEncoding;

constexpr CommandRow kRows[] = {
    // Reads: function 03, one register.
    Read("Command8", "实时温度", 0x0000, " 03 00 00 00 01", 2, Empty("TC")),
    Read("Command20", "站地址/波特率设置", 0x0003, " 03 00 03 00 01", 9, OneSpace("fhGPRSaddr"),
         NoSelection("bt")),
    Read("Command7", "波特率", 0x0003, " 03 00 03 00 01", 10, NoSelection("bt")),
    Read("Command10", "传感器温度校准(-12.8-12.7)", 0x0004, " 03 00 04 00 01", 31,
         Empty("tadjust")),
    Read("Command11", "模块温度", 0x0005, " 03 00 05 00 01", 3, Empty("Module_T")),
    Read("Command42", "冷端温度校准(-12.8-12.7)", 0x0006, " 03 00 06 00 01", 18),
    Read("Command35", "传感器类型设置", 0x0007, " 03 00 07 00 01", 36, NoSelection("sensor_type")),
    Read("Command65", "停止位", 0x0008, " 03 00 08 00 01", 50, NoSelection("usart_stop")),
    Read("Command55", "校验", 0x0009, " 03 00 09 00 01", 51, NoSelection("usart_PS")),
    Read("Command2", "自动发送功能", 0x000E, " 03 00 0E 00 01", 5),
    Read("Command26", "自动发送时间间隔（0.1S）", 0x000F, " 03 00 0F 00 01", 7, Empty("SNEDTIME")),
    Read("Command24", "自动发送协议", 0x0010, " 03 00 10 00 01", 6),
    Read("Command36", "ID", 0x0021, " 03 00 21 00 01", 8, OneSpace("random_ID")),
    Read("Command41", "电阻值", 0x0050, " 03 00 50 00 01", 19, Empty("RESDATA")),
    Read("Command16", "DE驱动电平", 0x010B, " 03 01 0B 00 01", 11, NoSelection("DEP")),
    Read("Command15", "DE驱动提前时间（us)", 0x010C, " 03 01 0C 00 01", 12, OneSpace("DEAT")),
    Read("Command18", "DE驱动滞后时间（us)", 0x010D, " 03 01 0D 00 01", 13, OneSpace("DEDT")),
    Read("Command37", "PWM分频", 0x010E, " 03 01 0e 00 01", 16, Empty("PWM_PSC")),
    Read("Command40", "PWM值设置", 0x01A4, " 03 01 A4 00 01", 17, Empty("PWM_DATA")),
    Read("Command29", "PWM输出上限温度", 0x021C, " 03 02 1C 00 01", 14,
         Empty("DACOUT_Conversion_H")),
    Read("Command31", "PWM输出下限温度", 0x0230, " 03 02 30 00 01", 15,
         Empty("DACOUT_Conversion_L")),

    // Writes with the whole value in the fixed text.
    Fixed("Command13", "", "进入设置", 0x010A, " 06 01 0A 00 01"),
    Fixed("Command12", "", "退出设置", 0x010A, " 06 01 0A 00 00"),
    Fixed("Command38", "", "重启模块", 0x0025, kRestartText.view()),
    // Kind 4 so that the module's echo of the guard value can be confirmed to the user.
    Fixed("Command25", "", "复位通信参数", 0x0109, kResetText.view(), 4),
    Fixed("Command19", "自动发送功能", "打开", 0x000E, " 06 00 0E 00 01"),
    Fixed("Command22", "自动发送功能", "关闭", 0x000E, " 06 00 0E 00 00"),

    // Writes of a control's value.
    Write("Command21", "站地址/波特率设置", 0x0003, " 06 00 03 ", E::AddressAndBaud, "fhGPRSaddr",
          From::Text, "bt"),
    Write("Command6", "波特率", 0x0003, " 06 00 03 00 ", E::ListPosition, "bt", From::CheckedList),
    Write("Command9", "传感器温度校准(-12.8-12.7)", 0x0004, " 06 00 04 ", E::Tenths, "tadjust",
          From::Text),
    Write("Command43", "冷端温度校准(-12.8-12.7)", 0x0006, " 06 00 06 ", E::Tenths, "ntcjust",
          From::Text),
    Write("Command34", "传感器类型设置", 0x0007, " 06 00 07 00 ", E::SensorCode, "sensor_type",
          From::CheckedList),
    Write("Command64", "停止位", 0x0008, " 06 00 08 00 ", E::ListPosition, "usart_stop",
          From::CheckedList),
    Write("Command60", "校验", 0x0009, " 06 00 09 00 ", E::ListPosition, "usart_PS",
          From::CheckedList),
    Write("Command27", "自动发送时间间隔（0.1S）", 0x000F, " 06 00 0f ", E::Tenths, "SNEDTIME",
          From::Text),
    // No selection check: an unchosen `protocol` (position -1) goes out as 00 FF.
    Write("Command3", "自动发送协议", 0x0010, " 06 00 10 ", E::HighLow, "protocol", From::List),
    Write("Command17", "DE驱动电平", 0x010B, " 06 01 0b 00 ", E::ListPosition, "DEP",
          From::CheckedList),
    Write("Command14", "DE驱动提前时间（us)", 0x010C, " 06 01 0c ", E::HighLow, "DEAT", From::Text),
    Write("Command28", "DE驱动滞后时间（us)", 0x010D, " 06 01 0D ", E::HighLow, "DEDT", From::Text),
    Write("Command33", "PWM分频", 0x010E, " 06 01 0e ", E::HighLow, "PWM_PSC", From::Text),
    Write("Command39", "PWM值设置", 0x01A4, " 06 01 A4 ", E::Signed, "PWM_DATA", From::Text),
    Write("Command30", "PWM输出上限温度", 0x021C, " 06 02 1c ", E::Tenths, "DACOUT_Conversion_H",
          From::Text),
    Write("Command32", "PWM输出下限温度", 0x0230, " 06 02 30 ", E::Tenths, "DACOUT_Conversion_L",
          From::Text),
};

// Sensor-type codes by list position. Position 11 has no list item; its code 31 is kept so
// that a module reporting 31 maps to a position the list refuses, not to "no selection".
constexpr uint8_t kSensorCodes[] = {0, 1, 16, 17, 18, 19, 20, 21, 22, 23, 30, 31};

// The range each encoding accepts after rounding, and how the refusal message states it.
struct Range {
  int64_t low, high;
};
constexpr Range kInt16{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
constexpr Range kInt32{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

std::string Hex2(unsigned byte) {
  return {kHexDigits[(byte >> 4) & 0x0F], kHexDigits[byte & 0x0F]};
}

// Two bytes, high first, as the value digits "HH LL".
std::string HighLowDigits(unsigned high, unsigned low) {
  return Hex2(high) + " " + Hex2(low);
}

std::string RangeText(Range r, int scale, char sep) {
  auto show = [&](int64_t v) {
    if (scale == 0) return std::to_string(v);
    const int64_t a = v < 0 ? -v : v;
    return (v < 0 ? "-" : "") + std::to_string(a / 10) + sep + std::to_string(a % 10);
  };
  return show(r.low) + "～" + show(r.high);
}

std::string Quoted(std::string_view name) {
  return "“" + std::string(name) + "”";
}

// The value control's refusals; `why` is the failing part of the message.
Refusal ValueRefusal(const CommandRow& row, RefusalKind kind, std::string_view control,
                     const std::string& why) {
  return {kind, std::string(control), Quoted(ParameterName(row)) + why + "，指令未发送"};
}

// Reads a text box's number, rounded at `scale` decimals, within `range`.
std::variant<int64_t, Refusal> ReadValue(const CommandRow& row, const CommandInputs& in, int scale,
                                         Range range) {
  const auto read = ReadRoundedNumber(in.value_text, in.decimal_separator, scale);
  if (const auto* error = std::get_if<NumberError>(&read);
      error && *error == NumberError::NotANumber) {
    return ValueRefusal(row, RefusalKind::NotANumber, row.value_control, "的数值不是有效的数字");
  }
  const auto* value = std::get_if<int64_t>(&read);
  if (!value || *value < range.low || *value > range.high) {
    return ValueRefusal(row, RefusalKind::OutOfRange, row.value_control,
                        "的数值超出范围（" + RangeText(range, scale, in.decimal_separator) + "）");
  }
  return *value;
}

Refusal BadChoice(const CommandRow& row, std::string_view control) {
  return ValueRefusal(row, RefusalKind::OutOfRange, control, "的选择无效");
}

// The low byte of a 32-bit value and the low byte of its quotient by 256, truncated toward
// zero: so a negative value that is not a multiple of 256 gets a high byte one above its
// two's complement (-1 gives 00 FF), as the module's tools have always sent it.
std::string SplitDigits(int64_t value) {
  return HighLowDigits(static_cast<unsigned>(value / 256) & 0xFF,
                       static_cast<unsigned>(value) & 0xFF);
}

std::string WordDigits(int64_t value) {
  const auto word = static_cast<uint16_t>(value);
  return HighLowDigits(word >> 8, word & 0xFF);
}

std::variant<std::string, Refusal> ValueDigits(const CommandRow& row, const CommandInputs& in) {
  using Result = std::variant<std::string, Refusal>;
  auto digits_of = [](std::variant<int64_t, Refusal> read, auto format) -> Result {
    if (auto* refusal = std::get_if<Refusal>(&read)) return std::move(*refusal);
    return format(std::get<int64_t>(read));
  };
  switch (row.encoding) {
    case ValueEncoding::Fixed:
      return std::string();
    case ValueEncoding::ListPosition:
      // The lists hold a handful of items; anything else is a caller's fault, never sent.
      if (in.value_position < 0 || in.value_position > 0xFF)
        return BadChoice(row, row.value_control);
      return Hex2(static_cast<unsigned>(in.value_position));
    case ValueEncoding::SensorCode: {
      if (in.value_position < 0 || in.value_position >= static_cast<int>(std::size(kSensorCodes))) {
        // Not sent as some default code: that would switch the module to a sensor nobody chose.
        return BadChoice(row, row.value_control);
      }
      uint8_t code = 0;
      ListIndex_to_type(static_cast<uint8_t>(in.value_position), code);
      return Hex2(code);
    }
    case ValueEncoding::Tenths:
      return digits_of(ReadValue(row, in, 1, kInt16), WordDigits);
    case ValueEncoding::Signed:
      return digits_of(ReadValue(row, in, 0, kInt16), WordDigits);
    case ValueEncoding::HighLow:
      if (row.value_from_list) return SplitDigits(in.value_position);
      return digits_of(ReadValue(row, in, 0, kInt32), SplitDigits);
    case ValueEncoding::AddressAndBaud: {
      if (in.list_position < -1 || in.list_position > 0xFF) return BadChoice(row, row.list_control);
      // No selection check here: an unchosen baud rate goes out as FF.
      const unsigned baud = in.list_position < 0 ? 0xFF : static_cast<unsigned>(in.list_position);
      return digits_of(ReadValue(row, in, 0, kInt32), [baud](int64_t address) {
        return HighLowDigits(static_cast<unsigned>(address) & 0xFF, baud);
      });
    }
  }
  return BadChoice(row, row.value_control);
}

}  // namespace

std::span<const CommandRow> CommandTable() {
  return kRows;
}

const CommandRow* FindCommand(std::string_view button) {
  for (const CommandRow& row : kRows) {
    if (row.button == button) return &row;
  }
  return nullptr;
}

std::string_view ParameterName(const CommandRow& row) {
  return row.panel.empty() ? row.caption : row.panel;
}

BuildResult BuildRequest(const CommandRow& row, const CommandInputs& inputs) {
  // The selection check comes before anything else is read: an unchosen list is the one
  // thing the user is told about, whatever the station address box holds.
  if (row.selection_check && inputs.value_position < 0) {
    return Refusal{RefusalKind::NoSelection, std::string(row.value_control), "请先选择\r\n"};
  }

  const auto address = ReadRoundedNumber(inputs.slave_addr_text, inputs.decimal_separator, 0);
  if (std::holds_alternative<NumberError>(address) &&
      std::get<NumberError>(address) == NumberError::NotANumber) {
    return Refusal{RefusalKind::NotANumber, "Slaveaddr",
                   "通迅地址不是有效的数字，" + Quoted(ParameterName(row)) + "的指令未发送"};
  }
  const auto* station = std::get_if<int64_t>(&address);
  if (!station || *station < kInt32.low || *station > kInt32.high) {
    return Refusal{RefusalKind::OutOfRange, "Slaveaddr",
                   "通迅地址超出范围（" + RangeText(kInt32, 0, inputs.decimal_separator) + "），" +
                       Quoted(ParameterName(row)) + "的指令未发送"};
  }

  auto digits = ValueDigits(row, inputs);
  if (auto* refusal = std::get_if<Refusal>(&digits)) return std::move(*refusal);

  // Only the low 8 bits address the module: 300 reaches station 2C, -1 the station FF.
  std::string text = Hex2(static_cast<unsigned>(*station) & 0xFF);
  text += row.fixed_text;
  text += std::get<std::string>(digits);
  return Request{std::move(text), row.kind};
}

void ListIndex_to_type(uint8_t intype, uint8_t& outData) {
  if (intype < std::size(kSensorCodes)) outData = kSensorCodes[intype];
}

void type_to_ListIndex(uint8_t intype, int16_t& outData) {
  outData = -1;
  for (std::size_t position = 0; position < std::size(kSensorCodes); ++position) {
    if (kSensorCodes[position] == intype) outData = static_cast<int16_t>(position);
  }
}

}  // namespace tqm
