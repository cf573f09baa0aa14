/*
 * Reads the USB serial adapter's latency timer for a device path. The path is resolved to its real
 * device name, the matching sysfs file is read through AdapterFiles, and the text is accepted only
 * as a whole number from 0 to 255. Every failure along the way gives 0.
 */
#include "master/adapter_latency.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tqm::master {
namespace {

// An FTDI chip takes 1..255; 0 is read as none.
constexpr int kMaxLatencyMs = 255;

}  // namespace

AdapterFiles SystemAdapterFiles() {
  return {
      [](const std::string& path) -> std::optional<std::string> {
        std::error_code error;
        // The error_code overload reports a missing or broken path without throwing.
        const auto resolved = std::filesystem::canonical(path, error);
        if (error) return std::nullopt;
        return resolved.string();
      },
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream file(path);
        if (!file) return std::nullopt;
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
      },
  };
}

std::string LatencyTimerPath(const std::string& device_name) {
  return "/sys/bus/usb-serial/devices/" + device_name + "/latency_timer";
}

int AdapterLatencyMs(const std::string& device, const AdapterFiles& files) {
  // A network port (tcp://, rfc2217://) is no device of this system.
  if (device.find("://") != std::string::npos) return 0;
  const std::optional<std::string> resolved = files.resolve(device);
  if (!resolved) return 0;
  // The name after the last slash is used, so /dev/ttyUSB0 gives ttyUSB0.
  const std::string name = resolved->substr(resolved->find_last_of('/') + 1);
  if (name.empty()) return 0;
  const std::optional<std::string> text = files.read(LatencyTimerPath(name));
  if (!text) return 0;
  int ms = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [stop, ec] = std::from_chars(begin, end, ms);
  // Only trailing newlines or spaces may follow the number, so sysfs's "16\n" gives 16. Text such
  // as "abc" (nothing parsed), "-1" or "300" gives 0.
  const bool only_space = std::all_of(stop, end, [](char c) { return c == '\n' || c == ' '; });
  if (ec != std::errc() || stop == begin || !only_space || ms < 0 || ms > kMaxLatencyMs) return 0;
  return ms;
}

}  // namespace tqm::master
