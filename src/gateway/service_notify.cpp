/*
 * Wraps libsystemd's notify calls for a Type=notify service; without TQM_HAVE_SYSTEMD each
 * function does nothing and the watchdog reads as off.
 */
#include "gateway/service_notify.h"

#if TQM_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace tqm::gateway {

#if TQM_HAVE_SYSTEMD
void NotifyReady(const std::string& status) {
  sd_notifyf(0, "READY=1\nSTATUS=%s", status.c_str());
}
void NotifyStatus(const std::string& status) {
  sd_notifyf(0, "STATUS=%s", status.c_str());
}
void NotifyStopping() {
  sd_notify(0, "STOPPING=1");
}
void NotifyReloading() {
  sd_notify(0, "RELOADING=1");
}
std::optional<int> WatchdogIntervalMs() {
  uint64_t usec = 0;
  // A result of zero or less means no watchdog; usec is in microseconds, so 30000000 becomes 30000
  // ms.
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  return static_cast<int>(usec / 1000);
}
void NotifyWatchdog() {
  sd_notify(0, "WATCHDOG=1");
}
#else
void NotifyReady(const std::string&) {}
void NotifyStatus(const std::string&) {}
void NotifyStopping() {}
void NotifyReloading() {}
std::optional<int> WatchdogIntervalMs() {
  return std::nullopt;
}
void NotifyWatchdog() {}
#endif

}  // namespace tqm::gateway
