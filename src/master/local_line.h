#pragma once
// A local serial device (a USB adapter, an on-board UART, a pseudo-terminal) through
// termios, without a toolkit: a one-shot read costs the process start and the line's own
// time, nothing more. Opened exclusively (TIOCEXCL, as Qt SerialPort does, so the window
// and the command-line tool do not share a port unknowingly), non-blocking, raw, 8 data
// bits, no flow control, DTR and RTS on.

#include <memory>
#include <string>
#include <variant>

#include "master/line.h"

namespace tqm::master {

OpenResult OpenLocalLine(const std::string& device, const LinkSettings& settings);

// Why `device` cannot be opened, in words, for an errno of open(2); names the fix where
// there is one (joining the dialout group).
LineError OpenErrorOf(const std::string& device, int error_number);

}  // namespace tqm::master
