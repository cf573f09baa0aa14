// Where the window keeps its settings on Linux: an INI file in the user's configuration
// folder, as QSettings' native format there has it.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/window_settings.h"

namespace tqm::cli {
namespace {

// The window's settings file name: its application name (the executable's name) twice.
constexpr const char* kWindowSettings = "/tqm26-tool/tqm26-tool.conf";

}  // namespace

std::string WindowPortMapSetting() {
  std::string dir;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    dir = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.config";
  } else {
    return {};
  }
  std::ifstream file(dir + kWindowSettings);
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return IniValue(text.str(), "Ports", "Map");
}

}  // namespace tqm::cli
