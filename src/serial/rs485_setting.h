#pragma once
// The kernel's RS-485 mode for on-board UARTs, as the window's setting "Ports/RS485" asks
// for it. Such a UART switches its line driver only when the kernel drives RTS around each
// transmission; USB adapters switch it themselves. The setting reads "on" (no delays) or
// "BEFORE,AFTER": the delays in ms between RTS and the first bit, and between the last bit
// and RTS, 0..100 each. An empty setting (or "off") leaves the port as it is.

#include <optional>
#include <string_view>

namespace tqm {

inline constexpr int kRs485MaxDelayMs = 100;

struct Rs485Request {
  bool enabled = false;
  int before_ms = 0;  // RTS on, then this long before the first bit
  int after_ms = 0;   // after the last bit, this long before RTS goes off
  friend bool operator==(const Rs485Request&, const Rs485Request&) = default;
};

// The setting's text read; none for a text that is none of the forms above. Blanks around
// the text and around each number are ignored, "on" and "off" in any case.
std::optional<Rs485Request> ParseRs485Setting(std::string_view text);

}  // namespace tqm
