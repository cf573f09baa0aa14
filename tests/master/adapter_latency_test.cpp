// The latency timer of a USB serial adapter, read from a file system the test lays out: a
// device found by its resolved name, a by-id link, and every way of having none.

#include "master/adapter_latency.h"

#include <gtest/gtest.h>

#include <map>

namespace tqm::master {
namespace {

// Links and files by path; a path not listed does not exist.
struct FakeFiles {
  std::map<std::string, std::string> links;
  std::map<std::string, std::string> files;
  AdapterFiles Reader() const {
    return {[this](const std::string& path) -> std::optional<std::string> {
              if (auto link = links.find(path); link != links.end()) return link->second;
              if (path.starts_with("/dev/")) return path;
              return std::nullopt;
            },
            [this](const std::string& path) -> std::optional<std::string> {
              if (auto file = files.find(path); file != files.end()) return file->second;
              return std::nullopt;
            }};
  }
};

TEST(AdapterLatency, ReadFromTheAdaptersLatencyTimerByItsResolvedName) {
  FakeFiles fs;
  fs.files[LatencyTimerPath("ttyUSB0")] = "16\n";
  fs.files[LatencyTimerPath("ttyUSB1")] = "1\n";
  fs.files[LatencyTimerPath("ttyUSB2")] = "sixteen\n";
  fs.files[LatencyTimerPath("ttyUSB3")] = "300\n";
  fs.files[LatencyTimerPath("ttyUSB4")] = "";
  fs.links["/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"] = "/dev/ttyUSB1";
  const AdapterFiles files = fs.Reader();
  EXPECT_EQ(LatencyTimerPath("ttyUSB0"), "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
  const struct {
    const char* device;
    int ms;
  } rows[] = {
      {"/dev/ttyUSB0", 16},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 1},  // its ttyUSB1
      {"/dev/ttyUSB2", 0},                                                     // not a number
      {"/dev/ttyUSB3", 0},  // beyond any timer's range
      {"/dev/ttyUSB4", 0},  // empty
      {"/dev/ttyUSB5", 0},  // an adapter without the timer (a CP210x, say)
      {"/dev/ttyS0", 0},    // a board's UART
      {"/dev/pts/3", 0},    // a pseudo-terminal
      {"/nowhere/ttyUSB0", 0},  // cannot be resolved
      {"tcp://192.0.2.7:4001", 0},
      {"rfc2217://gateway:4001", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.device);
    EXPECT_EQ(AdapterLatencyMs(row.device, files), row.ms);
  }
}

}  // namespace
}  // namespace tqm::master
