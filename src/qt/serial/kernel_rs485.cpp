/*
 * The current RS-485 settings are read first and kept as the before state. They are then rewritten
 * with the mode on, RTS raised only while sending, reception during transmission off, and the
 * requested delays. A failed ioctl returns no before state but the system's reason. Restore writes
 * back the three saved fields. Other systems refuse with a fixed reason and restore nothing.
 */
#include "qt/serial/kernel_rs485.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tqm {

#ifdef Q_OS_LINUX

KernelRs485Result EnableKernelRs485(int fd, const Rs485Request& request) {
  serial_rs485 now{};
  if (::ioctl(fd, TIOCGRS485, &now) != 0)
    return {std::nullopt, "TIOCGRS485: " + std::string(std::strerror(errno))};
  const KernelRs485Before before{now.flags, now.delay_rts_before_send, now.delay_rts_after_send};
  // Starting from the read settings leaves every field not set below as the device had it.
  serial_rs485 wanted = now;
  // RTS high while sending, low after: the driver's enable input follows RTS.
  wanted.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  wanted.flags &= ~static_cast<uint32_t>(SER_RS485_RTS_AFTER_SEND | SER_RS485_RX_DURING_TX);
  wanted.delay_rts_before_send = static_cast<uint32_t>(request.before_ms);
  wanted.delay_rts_after_send = static_cast<uint32_t>(request.after_ms);
  if (::ioctl(fd, TIOCSRS485, &wanted) != 0) {
    return {std::nullopt, "TIOCSRS485: " + std::string(std::strerror(errno))};
  }
  return {before, {}};
}

void RestoreKernelRs485(int fd, const KernelRs485Before& before) {
  serial_rs485 now{};
  // Restoring is best effort: a failed read or write is ignored.
  if (::ioctl(fd, TIOCGRS485, &now) != 0) return;
  now.flags = before.flags;
  now.delay_rts_before_send = before.delay_before_ms;
  now.delay_rts_after_send = before.delay_after_ms;
  ::ioctl(fd, TIOCSRS485, &now);
}

#else

KernelRs485Result EnableKernelRs485(int, const Rs485Request&) {
  return {std::nullopt, "the kernel's RS-485 mode exists on Linux only"};
}

void RestoreKernelRs485(int, const KernelRs485Before&) {}

#endif

}  // namespace tqm
