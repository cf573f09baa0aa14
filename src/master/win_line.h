#pragma once
// A COM port of Windows as a line for the master (Windows only; on Linux local_line): opened
// exclusively through CreateFileW as \\.\COMn (so COM10 and up open too), 8 data bits, the
// parity and stop bits asked for, no flow control, DTR and RTS on. A read waits for the
// first byte until its deadline and then ends at the first gap in what arrives: the
// driver's interval timeout within a total bound, which every serial driver (and Wine)
// honours alike, unlike the "return at once when anything is there" mode. Failures name the
// port and carry the system's own words.

#include <windows.h>

#include <string>
#include <variant>

#include "master/local_line.h"
#include "platform/texts.h"

namespace tqm::master {

// `options` as for a local line (local_line.h); Windows has no RS-485 mode of its own
// drivers to switch, so a port asked for one is refused, worded in the language of `texts`.
OpenResult OpenWinLine(const std::string& port, const LinkSettings& settings,
                       const LineOptions& options = {}, const ITranslator& texts = SourceTexts());

// The path CreateFileW takes for a port the user names: "COM5" -> "\\.\COM5"; a path that
// is one already stays as it is.
std::string DevicePathOf(const std::string& port);

// `current` (the port's state as GetCommState reads it) with the line settings applied and
// everything else a plain RS-485 adapter needs: binary, no flow control of any kind, no
// character replacement, no abort on errors, DTR and RTS on. Why not, for settings a COM
// port cannot take.
std::variant<DCB, std::string> LineDcb(const DCB& current, const LinkSettings& settings);

// The read timeouts for a wait of `wait_ms` (0: take what is there and return at once)
// that ends `gap_ms` after the last byte that came.
COMMTIMEOUTS ReadTimeouts(DWORD wait_ms, DWORD gap_ms);

// What an open failure of the system means for the user, with the system's words:
// ERROR_FILE_NOT_FOUND "no such port (...)", ERROR_ACCESS_DENIED "in use by another program
// (...)" (Windows opens a COM port for one program at a time), otherwise the system's text.
std::string OpenFailureReason(DWORD error);
// The same as the failure of opening `port`: "COM9: no such port (...)".
LineError OpenErrorOfSystem(const std::string& port, DWORD error);

}  // namespace tqm::master
