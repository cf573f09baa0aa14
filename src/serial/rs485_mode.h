#pragma once
// The kernel's RS-485 mode of a serial port. An on-board UART (8250 family, imx, sc16is7xx)
// drives an RS-485 transceiver whose direction someone must switch: its driver does it, RTS
// high while sending, once the port is put in RS-485 mode (TIOCSRS485). USB adapters switch
// by themselves, and their drivers (like pseudo-terminals) refuse the call with ENOTTY.
// Switching RTS from a program instead is too late or too early by a scheduler's slice: it
// cuts the first byte of the reply or the last of the request.
//
// Shared by every program that opens a local port (the window's ports, the command-line
// tool's lines): the setting's syntax, the request to the kernel, and the refusal's text, in
// the language of `texts` (Chinese texts of the context "SerialPort", platform/texts.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#ifdef __linux__
#include <linux/serial.h>
#endif

#include "platform/texts.h"

namespace tqm {

// The driver turns the transmitter on this long before the first byte and keeps it on
// this long after the last.
struct Rs485Mode {
  uint32_t delay_before_ms = 0;
  uint32_t delay_after_ms = 0;
  friend bool operator==(const Rs485Mode&, const Rs485Mode&) = default;
};

// The kernel takes delays up to this (longer ones it cuts to it).
inline constexpr uint32_t kMaxRs485DelayMs = 100;

struct Rs485Setting {
  std::optional<Rs485Mode> mode;  // none: the mode stays off
  std::string refusal;            // why the text is no setting; empty when it is one
};

// The setting as written: "on" (no delays), "BEFORE,AFTER" (ms, 0..100 each), or "" / "off"
// for none. Anything else is refused with the reason.
Rs485Setting ParseRs485Setting(std::string_view text, const ITranslator& texts = SourceTexts());

// Why `device` cannot be put in RS-485 mode, for the errno of the refusal, with what to do:
// use an adapter that switches direction itself, or drop the setting (`setting` names it as
// the user gave it, "--rs485" or "Ports/RS485").
std::string Rs485RefusalText(std::string_view device, int error_number, std::string_view setting,
                             const ITranslator& texts = SourceTexts());

#ifdef __linux__
// The request to the kernel: RS-485 on, RTS high while sending and low after, the delays
// (cut to kMaxRs485DelayMs), the receiver off while sending (no echo of our own request).
serial_rs485 Rs485Request(const Rs485Mode& mode);
#endif

// A port's RS-485 settings as they were before we changed them, to put back on close.
struct Rs485Previous {
  bool known = false;
#ifdef __linux__
  serial_rs485 settings{};
#endif
};

// Puts the terminal `fd` in RS-485 mode; 0, or the errno of the refusal (ENOTTY where the
// driver has none, and on systems without the call). `previous` gets what was set before.
int SetRs485Mode(int fd, const Rs485Mode& mode, Rs485Previous& previous);
// Puts back what SetRs485Mode found, when it found something.
void RestoreRs485Mode(int fd, const Rs485Previous& previous);

}  // namespace tqm
