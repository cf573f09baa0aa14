#include "ui/reply_display.h"

#include <string_view>

#include "protocol/parameters.h"
#include "ui/command_buttons.h"
#include "ui/main_controls.h"
#include "ui/parameter_panels.h"

namespace tqm {
namespace {

enum class Decoding {
  SignedTenths,         // bytes 3, 4 as a signed 16-bit count of tenths
  SignedTenthsOrError,  // the same, with F8 00 (the sensor's error value) shown as "错误"
  Unsigned16,           // bytes 3, 4 as 0..65535
  ByteWhole,            // byte 4 as 0..255
  ByteTenths,           // byte 4 as unsigned tenths
  BytePosition,         // byte 4 as a list position
  SensorPosition,       // byte 4 as a sensor-type code, mapped to its list position
  AddressAndBaud,       // byte 3 as a whole number into the text box, then byte 4 as position
  Lamp,                 // byte 4 as the indicator's on/off colour
  ResetEcho,            // bytes 4, 5 echo the reset guard value: confirm to the user
};

// The kinds outside the parameter panels; the panels' reads add theirs (PanelRows), each
// shown in its panel's value control. Any other kind only gets its reply logged.
constexpr ReplyRow kExplicitKinds[] = {
    {2, "temperature", "TC"},
    {4, "reset-comm", ""},
    {9, "address-baud", "fhGPRSaddr", "bt"},
};

const std::vector<ReplyRow>& Kinds() {
  static const std::vector<ReplyRow> kinds = [] {
    std::vector<ReplyRow> made(std::begin(kExplicitKinds), std::end(kExplicitKinds));
    const auto& panels = PanelRows().replies;
    made.insert(made.end(), panels.begin(), panels.end());
    return made;
  }();
  return kinds;
}

constexpr uint32_t kLampRed = 0x0000FF;

// Whether the list shows the entries by their codes (position = code) or needs the sensor
// map between position and code.
bool CodesArePositions(const Parameter& param) {
  for (std::size_t i = 0; i < param.entries.size(); ++i) {
    if (param.entries[i].code != i) return false;
  }
  return true;
}

// How the window shows a reply for `row`, from the parameter's type and reply width and
// the kind of control that takes it.
Decoding DecodingOf(const ReplyRow& row, const Parameter& param) {
  const bool low_byte = param.reply_width == ReplyWidth::LowByte;
  switch (param.type) {
    case ValueType::Action:
      return Decoding::ResetEcho;
    case ValueType::AddressBaud:
      return Decoding::AddressAndBaud;
    case ValueType::Entry: {
      const ControlSpec* control = FindControl(row.control);
      if (control && control->kind == ControlKind::Shape) return Decoding::Lamp;
      return CodesArePositions(param) ? Decoding::BytePosition : Decoding::SensorPosition;
    }
    case ValueType::Tenths:
      if (low_byte) return Decoding::ByteTenths;
      // An unsigned word (the resistance) is shown as the module's count.
      if (!param.is_signed) return Decoding::Unsigned16;
      return param.fault_word ? Decoding::SignedTenthsOrError : Decoding::SignedTenths;
    case ValueType::Signed:
    case ValueType::Unsigned:
      return low_byte ? Decoding::ByteWhole : Decoding::Unsigned16;
  }
  return Decoding::ByteWhole;
}

const ReplyRow* FindKind(int32_t kind) {
  for (const ReplyRow& row : Kinds()) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

ControlUpdate Text(std::string_view control, std::string text) {
  return {ControlUpdate::What::Text, std::string(control), std::move(text)};
}

ControlUpdate Position(std::string_view control, int32_t position) {
  return {ControlUpdate::What::ListPosition, std::string(control), "", position};
}

// The register is the automatic-sending switch (0 off, 1 on): byte x 255 paints 0 black and
// 1 pure red, and the product is kept for every value up to 128. Above that a non-zero
// register still means "on", so the lamp shows pure red rather than some arbitrary mix.
uint32_t LampColour(uint8_t value) {
  return value <= 128 ? value * 255u : kLampRed;
}

// Decodes into `out` from the bytes the reply holds; a missing byte leaves its control alone.
void Decode(const ReplyRow& row, std::span<const uint8_t> rx, char sep, const ITranslator& texts,
            std::vector<ControlUpdate>& out) {
  const Parameter* param = FindParameter(row.parameter);
  if (!param) return;
  auto has = [&](std::size_t i) { return rx.size() > i; };
  const bool word = has(4);  // bytes 3 and 4
  const Decoding decoding = DecodingOf(row, *param);
  switch (decoding) {
    case Decoding::SignedTenths:
    case Decoding::SignedTenthsOrError: {
      if (!word) return;
      float value = 0;
      byte_to_Integer(value, rx[3], rx[4]);
      const auto tenths = static_cast<int32_t>(value);
      if (decoding == Decoding::SignedTenthsOrError &&
          static_cast<uint16_t>(tenths) == param->fault_word) {
        out.push_back(Text(row.control, texts.translate("frmMain", "错误")));
      } else {
        out.push_back(Text(row.control, FormatTenths(tenths, sep)));
      }
      return;
    }
    case Decoding::Unsigned16:
      if (word) out.push_back(Text(row.control, std::to_string(rx[3] * 256u + rx[4])));
      return;
    case Decoding::ByteWhole:
      if (has(4)) out.push_back(Text(row.control, std::to_string(rx[4])));
      return;
    case Decoding::ByteTenths:
      if (has(4)) out.push_back(Text(row.control, FormatTenths(rx[4], sep)));
      return;
    case Decoding::BytePosition:
      if (has(4)) out.push_back(Position(row.control, rx[4]));
      return;
    case Decoding::SensorPosition:
      if (has(4)) {
        int16_t position = -1;
        type_to_ListIndex(rx[4], position);
        out.push_back(Position(row.control, position));
      }
      return;
    case Decoding::AddressAndBaud:
      if (has(3)) out.push_back(Text(row.control, std::to_string(rx[3])));
      if (has(4)) out.push_back(Position(row.second_control, rx[4]));
      return;
    case Decoding::Lamp:
      if (has(4)) {
        out.push_back(
            {ControlUpdate::What::FillColor, std::string(row.control), "", 0, LampColour(rx[4])});
      }
      return;
    case Decoding::ResetEcho:
      if (has(5) && rx[4] == (param->action_word >> 8) && rx[5] == (param->action_word & 0xFF)) {
        out.push_back(
            {ControlUpdate::What::Message, "", texts.translate("Messages", "复位成功")});
      }
      return;
  }
}

}  // namespace

DecodedReply DecodeReply(int32_t kind, std::span<const uint8_t> rx, char decimal_separator,
                         const ITranslator& texts) {
  DecodedReply reply;
  // A module that refuses a request answers with its function code's high bit set and an
  // exception code in byte 2. Decoded by position, that frame's CRC would pass for a value
  // (a temperature, a list position), so it is reported instead and nothing is shown.
  if (rx.size() >= 2 && (rx[1] & 0x80) != 0) {
    if (rx.size() >= 3) reply.exception_code = rx[2];
    return reply;
  }
  if (const ReplyRow* row = FindKind(kind)) Decode(*row, rx, decimal_separator, texts, reply.updates);
  return reply;
}

void byte_to_Integer(float& Nums, uint8_t a, uint8_t B) {
  int32_t value = a * 256 + B;
  if (a >= 128) value -= 65536;
  Nums = static_cast<float>(value);
}

std::string FormatTenths(int32_t tenths, char decimal_separator) {
  // In integers: a float division by 10 would show 0.1 steps that binary cannot hold.
  const int64_t value = tenths;
  const int64_t magnitude = value < 0 ? -value : value;
  std::string text = value < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) {
    text += decimal_separator;
    text += static_cast<char>('0' + magnitude % 10);
  }
  return text;
}

}  // namespace tqm
