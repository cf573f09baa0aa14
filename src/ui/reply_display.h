#pragma once
// Decoding a reply by request kind: one table of kinds, one decoder. The result is a list
// of control updates that the window applies; the decoder touches no control itself.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"

namespace tqm {

struct ControlUpdate {
  enum class What { Text, ListPosition, FillColor, Message };
  What what;
  std::string control;   // "" for Message
  std::string text;      // Text: the text to show; Message: the message box text
  int32_t position = 0;  // ListPosition: the position to select (-1 none; beyond the list: refused)
  uint32_t color = 0;    // FillColor: red + 256 * green + 65536 * blue
};

struct DecodedReply {
  std::vector<ControlUpdate> updates;
  // Set when the reply's function byte has its high bit set: a Modbus exception, whose
  // code (byte 2) is reported to the user and nothing is decoded.
  std::optional<uint8_t> exception_code;
};

// Which request kind's reply goes where. How each is decoded follows from its parameter
// (protocol/parameters.h) and the kind of control that takes it.
struct ReplyRow {
  int32_t kind;
  std::string_view parameter;            // the parameter the kind's command reads or writes
  std::string_view control;              // where the value goes ("" for a message)
  std::string_view second_control = "";  // AddressAndBaud: the list taking byte 4
};

// `rx` has passed its CRC test. Bytes the decoding needs but the reply lacks leave their
// control alone. Numbers are shown with `decimal_separator`, words in the language of `texts`.
DecodedReply DecodeReply(int32_t kind, std::span<const uint8_t> rx, char decimal_separator,
                         const ITranslator& texts = SourceTexts());

// The signed 16-bit value of high byte `a` and low byte `B`.
void byte_to_Integer(float& Nums, uint8_t a, uint8_t B);

// Tenths shown as the window shows them: 235 -> "23.5", 250 -> "25", -5 -> "-0.5".
std::string FormatTenths(int32_t tenths, char decimal_separator);

}  // namespace tqm
