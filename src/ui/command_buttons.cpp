#include "ui/command_buttons.h"

#include <cstdlib>
#include <limits>

#include "protocol/frames.h"
#include "protocol/number_text.h"
#include "ui/parameter_panels.h"

namespace tqm {
namespace {

constexpr auto kRead = static_cast<uint8_t>(Function::ReadRegisters);
constexpr auto kWrite = static_cast<uint8_t>(Function::WriteRegister);

using E = ValueEncoding;
using From = ValueSource;

constexpr PreparedControl Empty(std::string_view c) {
  return {c, Preparation::Empty};
}
constexpr PreparedControl OneSpace(std::string_view c) {
  return {c, Preparation::OneSpace};
}
constexpr PreparedControl NoSelection(std::string_view c) {
  return {c, Preparation::NoSelection};
}

// The buttons outside the parameter panels: the visible panels' and the stand-alone ones.
// The parameter panels' buttons come from their rows (ParameterPanels, main_controls.cpp).
std::vector<CommandRow> ExplicitReads() {
  return {
      ReadRow("Command8", "实时温度", "temperature", 2, Empty("TC")),
      ReadRow("Command20", "站地址/波特率设置", "address-baud", 9, OneSpace("fhGPRSaddr"),
              NoSelection("bt")),
  };
}

std::vector<CommandRow> ExplicitFixedWrites() {
  return {
      FixedRow("Command13", "", "进入设置", "setup-mode", "on"),
      FixedRow("Command12", "", "退出设置", "setup-mode", "off"),
      FixedRow("Command38", "", "重启模块", "restart", ""),
      // Kind 4 so that the module's echo of the guard value can be confirmed to the user.
      FixedRow("Command25", "", "复位通信参数", "reset-comm", "", 4),
  };
}

std::vector<CommandRow> ExplicitValueWrites() {
  return {
      WriteRow("Command21", "站地址/波特率设置", "address-baud", E::AddressAndBaud, "fhGPRSaddr",
               From::Text, "bt"),
  };
}

// The rows in their order, with each register filled in from the parameter table, made once.
const std::vector<CommandRow>& Rows() {
  static const std::vector<CommandRow> rows = [] {
    const PanelExpansion& panels = PanelRows();
    std::vector<CommandRow> made;
    auto append = [&made](const std::vector<CommandRow>& part) {
      made.insert(made.end(), part.begin(), part.end());
    };
    append(ExplicitReads());
    append(panels.reads);
    append(ExplicitFixedWrites());
    append(panels.fixed_writes);
    append(ExplicitValueWrites());
    append(panels.value_writes);
    for (CommandRow& row : made) row.reg = ParameterOf(row).reg;
    return made;
  }();
  return rows;
}

// The sensor-type list shows the parameter's entries in their order. Position 11 has no list
// item; its code 31 is kept so that a module reporting 31 maps to a position the list
// refuses, not to "no selection".
constexpr uint8_t kUnlistedSensorCode = 31;

std::span<const Entry> SensorEntries() {
  static const Parameter* sensor = FindParameter("sensor-type");
  return sensor ? sensor->entries : std::span<const Entry>{};
}

// The range each encoding accepts after rounding, and how the refusal message states it.
struct Range {
  int64_t low, high;
};
constexpr Range kInt16{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
constexpr Range kInt32{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

uint16_t HighLow(unsigned high, unsigned low) {
  return static_cast<uint16_t>((high & 0xFF) << 8 | (low & 0xFF));
}

std::string RangeText(Range r, int scale, char sep, const ITranslator& texts) {
  auto show = [&](int64_t v) {
    if (scale == 0) return std::to_string(v);
    const int64_t a = v < 0 ? -v : v;
    return (v < 0 ? "-" : "") + std::to_string(a / 10) + sep + std::to_string(a % 10);
  };
  return WithArgs(texts.translate("Messages", "%1～%2"), {show(r.low), show(r.high)});
}

// How a refusal names the parameter: its panel's caption in the user's language.
std::string Named(const CommandRow& row, const ITranslator& texts) {
  return texts.translate("frmMain", ParameterName(row), row.button);
}

// The value control's refusals; `pattern` names the parameter as %1.
Refusal BoxRefusal(const CommandRow& row, RefusalKind kind, std::string_view control,
                   const std::string& pattern, const ITranslator& texts,
                   std::string_view detail = {}) {
  return {kind, std::string(control), WithArgs(pattern, {Named(row, texts), detail})};
}

// Reads a text box's number, rounded at `scale` decimals, within `range`.
std::variant<int64_t, Refusal> ReadValue(const CommandRow& row, const CommandInputs& in, int scale,
                                         Range range, const ITranslator& texts) {
  const auto read = ReadRoundedNumber(in.value_text, in.decimal_separator, scale);
  if (const auto* error = std::get_if<NumberError>(&read);
      error && *error == NumberError::NotANumber) {
    return BoxRefusal(row, RefusalKind::NotANumber, row.value_control,
                      texts.translate("Messages", "“%1”的数值不是有效的数字，指令未发送"), texts);
  }
  const auto* value = std::get_if<int64_t>(&read);
  if (!value || *value < range.low || *value > range.high) {
    return BoxRefusal(row, RefusalKind::OutOfRange, row.value_control,
                      texts.translate("Messages", "“%1”的数值超出范围（%2），指令未发送"), texts,
                      RangeText(range, scale, in.decimal_separator, texts));
  }
  return *value;
}

Refusal BadChoice(const CommandRow& row, std::string_view control, const ITranslator& texts) {
  return BoxRefusal(row, RefusalKind::OutOfRange, control,
                    texts.translate("Messages", "“%1”的选择无效，指令未发送"), texts);
}

// The low byte of a 32-bit value and the low byte of its quotient by 256, truncated toward
// zero: so a negative value that is not a multiple of 256 gets a high byte one above its
// two's complement (-1 gives 00 FF), as the module's tools have always sent it.
uint16_t SplitWord(int64_t value) {
  return HighLow(static_cast<unsigned>(value / 256), static_cast<unsigned>(value));
}

uint16_t Word(int64_t value) {
  return static_cast<uint16_t>(value);
}

// The word a button with its whole value sends: a read's count, an entry, an action's word.
uint16_t FixedWord(const CommandRow& row) {
  if (row.function == kRead) return 1;
  const Parameter& param = ParameterOf(row);
  if (const Entry* entry = FindEntry(param, row.fixed_entry)) return entry->code;
  return param.action_word;
}

std::variant<uint16_t, Refusal> ValueWord(const CommandRow& row, const CommandInputs& in,
                                          const ITranslator& texts) {
  using Result = std::variant<uint16_t, Refusal>;
  auto word_of = [](std::variant<int64_t, Refusal> read, auto format) -> Result {
    if (auto* refusal = std::get_if<Refusal>(&read)) return std::move(*refusal);
    return format(std::get<int64_t>(read));
  };
  switch (row.encoding) {
    case ValueEncoding::Fixed:
      return FixedWord(row);
    case ValueEncoding::ListPosition:
      // The lists hold a handful of items; anything else is a caller's fault, never sent.
      if (in.value_position < 0 || in.value_position > 0xFF)
        return BadChoice(row, row.value_control, texts);
      return static_cast<uint16_t>(in.value_position);
    case ValueEncoding::SensorCode: {
      if (in.value_position < 0 || in.value_position > static_cast<int>(SensorEntries().size())) {
        // Not sent as some default code: that would switch the module to a sensor nobody chose.
        return BadChoice(row, row.value_control, texts);
      }
      uint8_t code = 0;
      ListIndex_to_type(static_cast<uint8_t>(in.value_position), code);
      return uint16_t{code};
    }
    case ValueEncoding::Tenths:
      return word_of(ReadValue(row, in, 1, kInt16, texts), Word);
    case ValueEncoding::Signed:
      return word_of(ReadValue(row, in, 0, kInt16, texts), Word);
    case ValueEncoding::HighLow:
      if (row.value_from_list) return SplitWord(in.value_position);
      return word_of(ReadValue(row, in, 0, kInt32, texts), SplitWord);
    case ValueEncoding::AddressAndBaud: {
      if (in.list_position < -1 || in.list_position > 0xFF) return BadChoice(row, row.list_control, texts);
      // No selection check here: an unchosen baud rate goes out as FF.
      const unsigned baud = in.list_position < 0 ? 0xFF : static_cast<unsigned>(in.list_position);
      return word_of(ReadValue(row, in, 0, kInt32, texts), [baud](int64_t address) {
        return HighLow(static_cast<unsigned>(address), baud);
      });
    }
  }
  return BadChoice(row, row.value_control, texts);
}

}  // namespace

CommandRow ReadRow(std::string_view button, std::string_view panel, std::string_view parameter,
                   int32_t kind, PreparedControl first, PreparedControl second) {
  return {.button = button,
          .panel = panel,
          .caption = kReadCaption,
          .parameter = parameter,
          .function = kRead,
          .reg = 0,
          .fixed_entry = "",
          .encoding = ValueEncoding::Fixed,
          .value_control = "",
          .list_control = "",
          .selection_check = false,
          .kind = kind,
          .prepare = {first, second},
          .value_from_list = false};
}

CommandRow FixedRow(std::string_view button, std::string_view panel, std::string_view caption,
                    std::string_view parameter, std::string_view entry, int32_t kind) {
  return {.button = button,
          .panel = panel,
          .caption = caption,
          .parameter = parameter,
          .function = kWrite,
          .reg = 0,
          .fixed_entry = entry,
          .encoding = ValueEncoding::Fixed,
          .value_control = "",
          .list_control = "",
          .selection_check = false,
          .kind = kind,
          .prepare = {},
          .value_from_list = false};
}

CommandRow WriteRow(std::string_view button, std::string_view panel, std::string_view parameter,
                    ValueEncoding encoding, std::string_view control, ValueSource from,
                    std::string_view list) {
  return {.button = button,
          .panel = panel,
          .caption = kSetCaption,
          .parameter = parameter,
          .function = kWrite,
          .reg = 0,
          .fixed_entry = "",
          .encoding = encoding,
          .value_control = control,
          .list_control = list,
          .selection_check = from == ValueSource::CheckedList,
          .kind = 0,
          .prepare = {},
          .value_from_list = from != ValueSource::Text};
}

std::span<const CommandRow> CommandTable() {
  return Rows();
}

const CommandRow* FindCommand(std::string_view button) {
  for (const CommandRow& row : Rows()) {
    if (row.button == button) return &row;
  }
  return nullptr;
}

const Parameter& ParameterOf(const CommandRow& row) {
  const Parameter* param = FindParameter(row.parameter);
  // Every row names a parameter of the table (the tests walk them all); a misspelt name is
  // a build fault, stopped here rather than sent to some other register.
  if (!param) std::abort();
  return *param;
}

std::string_view ParameterName(const CommandRow& row) {
  return row.panel.empty() ? row.caption : row.panel;
}

BuildResult BuildRequest(const CommandRow& row, const CommandInputs& inputs,
                         const ITranslator& texts) {
  // The selection check comes before anything else is read: an unchosen list is the one
  // thing the user is told about, whatever the station address box holds.
  if (row.selection_check && inputs.value_position < 0) {
    return Refusal{RefusalKind::NoSelection, std::string(row.value_control),
                   texts.translate("Messages", "请先选择") + "\r\n"};
  }

  const auto address = ReadRoundedNumber(inputs.slave_addr_text, inputs.decimal_separator, 0);
  if (std::holds_alternative<NumberError>(address) &&
      std::get<NumberError>(address) == NumberError::NotANumber) {
    return Refusal{
        RefusalKind::NotANumber, "Slaveaddr",
        WithArgs(texts.translate("Messages", "通迅地址不是有效的数字，“%1”的指令未发送"),
                 {Named(row, texts)})};
  }
  const auto* station = std::get_if<int64_t>(&address);
  if (!station || *station < kInt32.low || *station > kInt32.high) {
    return Refusal{
        RefusalKind::OutOfRange, "Slaveaddr",
        WithArgs(texts.translate("Messages", "通迅地址超出范围（%1），“%2”的指令未发送"),
                 {RangeText(kInt32, 0, inputs.decimal_separator, texts), Named(row, texts)})};
  }

  auto word = ValueWord(row, inputs, texts);
  if (auto* refusal = std::get_if<Refusal>(&word)) return std::move(*refusal);

  // Only the low 8 bits address the module: 300 reaches station 2C, -1 the station FF.
  const ByteArray body =
      RequestBody(static_cast<uint8_t>(*station), static_cast<Function>(row.function),
                  ParameterOf(row).reg, std::get<uint16_t>(word));
  return Request{GetHEXString(body), row.kind};
}

void ListIndex_to_type(uint8_t intype, uint8_t& outData) {
  const auto entries = SensorEntries();
  if (intype < entries.size()) outData = static_cast<uint8_t>(entries[intype].code);
  if (intype == entries.size()) outData = kUnlistedSensorCode;
}

void type_to_ListIndex(uint8_t intype, int16_t& outData) {
  outData = -1;
  const auto entries = SensorEntries();
  for (std::size_t position = 0; position < entries.size(); ++position) {
    if (entries[position].code == intype) outData = static_cast<int16_t>(position);
  }
  if (intype == kUnlistedSensorCode) outData = static_cast<int16_t>(entries.size());
}

}  // namespace tqm
