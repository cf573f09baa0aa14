#pragma once
// The serial layer's line-setting codes (see serial/line_tables.h) decoded into plain
// settings that any device API can apply. A code outside the tables is refused with a
// reason rather than mapped to some nearby setting.

#include <cstdint>
#include <optional>
#include <string>

namespace tqm {

enum class ParityKind { None, Odd, Even, Mark, Space };

struct LineMode {
  int32_t baud = 0;  // bits per second
  int data_bits = 8;
  int stop_bits = 1;
  ParityKind parity = ParityKind::None;
};

struct DecodedLineMode {
  std::optional<LineMode> mode;
  std::string refusal;  // why the codes were refused; empty when `mode` holds a value
};

// `baud_code` indexes the baud-rate table (code i is the rate BaudNames[i]); `mode` ORs one
// parity code (0 none, 8 odd, 24 even, 40 mark, 56 space), one data-bits code (0..3 for
// 5..8 bits) and one stop-bits code (0 one, 4 two). Fills the line tables if need be.
DecodedLineMode DecodeLineMode(int baud_code, int mode);

enum class FlowKind { None, Hardware, Software };

struct DecodedFlow {
  std::optional<FlowKind> flow;
  std::string refusal;
};

// Flow mode bits: 1 and 2 (CTS, RTS) hardware, 4 and 8 (XON/XOFF both ways) software.
// Both kinds at once, or any other bit, is refused: the devices offer one or the other.
DecodedFlow DecodeFlowMode(int mode);

}  // namespace tqm
