/*
 * Turns the serial layer's numeric codes into plain settings. Every field is checked before a
 * value is built, so a caller gets either a whole LineMode or FlowKind, or else only a refusal
 * text naming the bad code. DecodeLineMode fills the shared tables first, because it reads the
 * rate from their text.
 */
#include "serial/line_mode.h"

#include "serial/line_tables.h"

namespace tqm {

DecodedLineMode DecodeLineMode(int baud_code, int mode) {
  InitLineTables();
  DecodedLineMode out;
  if (baud_code < 0 || baud_code >= static_cast<int>(BaudNames.size()) ||
      BaudNames[baud_code].empty()) {
    out.refusal = "波特率代码 " + std::to_string(baud_code) + " 无效";
    return out;
  }
  if (mode < 0 || (mode & ~0x3F) != 0) {
    out.refusal = "线路模式 " + std::to_string(mode) + " 无效";
    return out;
  }
  LineMode line;
  // Example: baud code 12 names "9600", so baud is 9600; mode 0x1B then gives 5 + 3 = 8 data bits,
  // one stop bit and parity 0x18, which is even.
  line.baud = static_cast<int32_t>(std::stol(BaudNames[baud_code]));
  line.data_bits = 5 + (mode & 0x03);
  line.stop_bits = (mode & 0x04) != 0 ? 2 : 1;
  switch (mode & 0x38) {
    case 0x00:
      line.parity = ParityKind::None;
      break;
    case 0x08:
      line.parity = ParityKind::Odd;
      break;
    case 0x18:
      line.parity = ParityKind::Even;
      break;
    case 0x28:
      line.parity = ParityKind::Mark;
      break;
    case 0x38:
      line.parity = ParityKind::Space;
      break;
    // Parity values 0x10, 0x20 and 0x30 pass the mask test above yet have no kind, so they are
    // refused here.
    default:
      out.refusal = "校验位代码 " + std::to_string(mode & 0x38) + " 无效";
      return out;
  }
  out.mode = line;
  return out;
}

DecodedFlow DecodeFlowMode(int mode) {
  DecodedFlow out;
  const bool hardware = (mode & 0x03) != 0;
  const bool software = (mode & 0x0C) != 0;
  // Example: 3 is hardware and 12 is software; 5 mixes both kinds and 16 sets a foreign bit, so
  // both are refused; 0 means no flow control.
  if (mode < 0 || (mode & ~0x0F) != 0 || (hardware && software)) {
    out.refusal = "流控模式 " + std::to_string(mode) + " 无效";
    return out;
  }
  out.flow = hardware ? FlowKind::Hardware : software ? FlowKind::Software : FlowKind::None;
  return out;
}

}  // namespace tqm
