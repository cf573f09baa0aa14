#pragma once
// The latency timer of the USB serial adapter behind a device: how long the adapter may hold
// received bytes before it hands them to the program (16 ms by default on FTDI chips, 1 ms at
// its lowest). A scan's wait for a reply must take it in, or it misses every module.
//
// On Linux the usb-serial drivers that have such a timer show it as
// /sys/bus/usb-serial/devices/ttyUSBn/latency_timer. A device is found there by its name
// once its symlinks are resolved (/dev/serial/by-id/... leads to /dev/ttyUSBn); a pty, a
// board's UART, an adapter without the timer, a network port or a system without sysfs
// have none, which is 0. The file system comes in through `AdapterFiles`, so tests feed
// their own.

#include <functional>
#include <optional>
#include <string>

namespace tqm::master {

struct AdapterFiles {
  // The path with every symlink resolved; none when it cannot be.
  std::function<std::optional<std::string>(const std::string& path)> resolve;
  // The text of a file; none when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read;
};

// The process's own file system.
AdapterFiles SystemAdapterFiles();

// Where the latency timer of the adapter `device_name` (ttyUSB0) would be.
std::string LatencyTimerPath(const std::string& device_name);

// The latency timer of the adapter behind `device` in ms (0..255); 0 where it has none.
int AdapterLatencyMs(const std::string& device, const AdapterFiles& files = SystemAdapterFiles());

}  // namespace tqm::master
