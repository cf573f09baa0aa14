#pragma once
// Two-wire RS-485 adapters without automatic direction control hear their own transmitter:
// the request just sent comes back in front of the module's reply, in the same burst. This
// splits such an echo off a received frame, so the reply behind it is handled as if the
// adapter were silent. Pure function; the frame is never copied.
//
// A line without bias resistors floats while no driver is on it, and a receiver reads a
// stray byte (00, or FF) when a driver switches on: one in front of the module's reply, and
// on a two-wire adapter one between our echo and the reply. SplitReceived drops such bytes
// too, but only where the frame would otherwise be lost: what is left must pass its CRC and
// answer the request (its station and function, or its exception).

#include <cstddef>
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

// At most this many stray bytes are dropped in one place: a line turn-around gives one.
inline constexpr std::size_t kMaxStrayBytes = 4;

struct ReceivedSplit {
  std::span<const uint8_t> stray;       // stray bytes in front of everything
  std::span<const uint8_t> echo;        // as SplitEcho finds it
  std::span<const uint8_t> echo_stray;  // stray bytes between the echo and the reply
  std::span<const uint8_t> reply;       // what is left to handle as the reply
  bool HasEcho() const { return !echo.empty(); }
  bool HasStray() const { return !stray.empty() || !echo_stray.empty(); }
};

// SplitEcho, and where that leaves a frame that fails its CRC, stray 00/FF bytes dropped in
// front of the echo or the reply when what follows them passes its CRC and answers `sent`
// (same station, or any after a request to station 0; the request's function or its
// exception). A frame that passes whole, or whose echo SplitEcho finds, is split exactly as
// SplitEcho splits it, with no stray bytes.
ReceivedSplit SplitReceived(std::span<const uint8_t> received, std::span<const uint8_t> sent);

}  // namespace tqm
