#include "cli/ports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/window_settings.h"
#include "resolve_check.h"

namespace tqm::cli {
namespace {

// What QSettings (Qt 6.4) writes for the window: a value with '=' or ',' in quotes, with
// '"' and '\' escaped.
TEST(WindowSettings, ReadsThePortMapAsTheWindowWritesIt) {
  const char* ini =
      "[Config]\nComPort=16\nMap=not this one\n\n[Ports]\n"
      "Map=\"3=/dev/pts/4, 5=/dev/x\\\"y\\\\z;w\"\n";
  EXPECT_EQ(IniValue(ini, "Ports", "Map"), "3=/dev/pts/4, 5=/dev/x\"y\\z;w");
  EXPECT_EQ(IniValue(ini, "Config", "ComPort"), "16");
  EXPECT_EQ(IniValue(ini, "Ports", "Other"), "");
  EXPECT_EQ(IniValue("[Ports]\r\nMap=7=/dev/ttyS3\r\n", "Ports", "Map"), "7=/dev/ttyS3");
}

TEST(ResolvePort, NamesOfAPort) {
  // The numbering of a machine without overrides: neither the user's variable nor settings.
  ::unsetenv("TQM26_PORTS");
  ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
  const struct {
    const char* text;
    const char* device;  // "" when refused
  } rows[] = {
      {"/dev/pts/7", "/dev/pts/7"},
      {"ttyUSB3", "/dev/ttyUSB3"},
      {"COM2", "/dev/ttyUSB1"},  // the window's fixed numbers, present or not
      {"com10", "/dev/ttyACM1"},
      {"17", "/dev/ttyS0"},
      {"tcp://gateway:4001", "tcp://gateway:4001"},
      {"rfc2217://[::1]:4001", "rfc2217://[::1]:4001"},
      {"tcp://gateway", ""},  // no port
      {"COM0", ""},
      {"101", ""},
  };
  for (const auto& row : rows) ExpectResolved(row.text, row.device);
}

}  // namespace
}  // namespace tqm::cli
