#pragma once
// Two-wire RS-485 adapters without automatic direction control hear their own transmitter:
// the request just sent comes back in front of the module's reply, in the same burst. This
// splits such an echo off a received frame, so the reply behind it is handled as if the
// adapter were silent. Pure function; the frame is never copied.

#include <cstdint>
#include <span>

namespace tqm {

struct EchoSplit {
  std::span<const uint8_t> echo;   // empty when no echo was found
  std::span<const uint8_t> reply;  // what is left to handle as the reply (may be empty)
  bool HasEcho() const { return !echo.empty(); }
};

// `received` is one frame as the port object delivered it, `sent` the last request written.
// The echo is dropped only when `received` starts with exactly the bytes of `sent` and the
// rest passes its CRC test: a reply that merely begins like the request is left whole.
// A frame that is the request alone is all echo, unless the request is a write (function
// 06), whose reply is the module's copy of the request and looks the same.
EchoSplit SplitEcho(std::span<const uint8_t> received, std::span<const uint8_t> sent);

}  // namespace tqm
