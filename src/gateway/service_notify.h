#pragma once
// What the gateway tells systemd (Type=notify): ready, stopping, a status line, and the
// watchdog's keep-alive. Without systemd (or a build without libsystemd) every call does
// nothing.

#include <optional>
#include <string>

namespace tqm::gateway {

void NotifyReady(const std::string& status);
void NotifyStatus(const std::string& status);
void NotifyStopping();
void NotifyReloading();
// How often the watchdog wants to hear from the service, in ms; none when it is off.
std::optional<int> WatchdogIntervalMs();
void NotifyWatchdog();

}  // namespace tqm::gateway
