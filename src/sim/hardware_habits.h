#pragma once
// Habits of real hardware that a technician meets on a bench and the tool has to live with,
// switched on by options; none of them is on by default.

#include <cstdint>
#include <optional>

namespace tqm::sim {

struct HardwareHabits {
  // A USB serial adapter's latency timer (FTDI style): bytes reach the program in bursts, held
  // back until a USB packet is full or this long has passed with nothing more coming. 0: off,
  // every byte goes on as it is complete.
  uint32_t usbLatencyMs = 0;
  // The byte a module's driver puts on the line as it switches on, read in front of every
  // frame the module sends. Nothing: a clean switch-on.
  std::optional<uint8_t> strayByte = std::nullopt;
  // The pause before the echo of a write (the module stores the value first), in place of the
  // turnaround. Nothing: writes are answered as fast as reads.
  std::optional<uint32_t> writeTurnaroundMs = std::nullopt;
  // After a write that changes its line settings (or resets them, or restarts it) the module
  // restarts: it echoes the write first, then hears and sends nothing for this long. 0: the
  // new settings apply at once.
  uint32_t restartMs = 0;
  bool operator==(const HardwareHabits&) const = default;
};

}  // namespace tqm::sim
