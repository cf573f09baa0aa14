#pragma once
// The kernel's RS-485 mode on a local serial device (Linux: TIOCSRS485): the kernel drives
// RTS high for each transmission, which switches the line driver of an on-board UART.
// Devices that switch their driver themselves (every USB adapter) and pseudo-terminals
// refuse the call (ENOTTY); other systems have no such call.

#include <cstdint>
#include <optional>
#include <string>

#include "serial/rs485_setting.h"

namespace tqm {

// What a port had before the tool changed it, to put back when the port closes: the mode
// stays with the device, and another program opening it later should find it as it was.
struct KernelRs485Before {
  uint32_t flags = 0;
  uint32_t delay_before_ms = 0;
  uint32_t delay_after_ms = 0;
};

struct KernelRs485Result {
  std::optional<KernelRs485Before> before;  // set when the mode is on
  std::string refusal;                      // the system's reason when it is not
};

// Switches the mode on for the open device `fd` (RTS on while sending, off after).
KernelRs485Result EnableKernelRs485(int fd, const Rs485Request& request);
// Puts back what EnableKernelRs485 found.
void RestoreKernelRs485(int fd, const KernelRs485Before& before);

}  // namespace tqm
