#pragma once
// A local serial device (a USB adapter, an on-board UART, a pseudo-terminal) through
// termios, without a toolkit: a one-shot read costs the process start and the line's own
// time, nothing more. Opened exclusively (TIOCEXCL, as Qt SerialPort does, so the window
// and the command-line tool do not share a port unknowingly), non-blocking, raw, 8 data
// bits, no flow control, DTR and RTS on.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "master/line.h"
#include "platform/texts.h"
#include "serial/rs485_mode.h"

namespace tqm::master {

using OpenResult = std::variant<std::unique_ptr<ILine>, LineError>;

// What a line needs beyond its framing.
struct LineOptions {
  // The kernel's RS-485 mode, for an on-board UART that drives the transceiver itself. A
  // port that refuses it is not opened (nothing is sent on a line whose direction nobody
  // switches); it is put back as it was when the line closes.
  std::optional<Rs485Mode> rs485;
  // The setting's name as the user gave it ("--rs485"), for the refusal.
  std::string rs485_setting = "RS-485";
};

// A refusal is worded in the language of `texts`.
OpenResult OpenLocalLine(const std::string& device, const LinkSettings& settings,
                         const LineOptions& options = {}, const ITranslator& texts = SourceTexts());

// Why `device` cannot be opened, in words, for an errno of open(2); names the fix where
// there is one (joining the dialout group).
LineError OpenErrorOf(const std::string& device, int error_number);

}  // namespace tqm::master
