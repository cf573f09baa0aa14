#include "cli/window_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tqm::cli {
namespace {

// The window's settings file name: its application name (the executable's name) twice.
constexpr const char* kWindowSettings = "/tqm26-tool/tqm26-tool.conf";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string Unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::string IniValue(std::string_view ini, std::string_view section, std::string_view key) {
  bool inside = false;
  while (!ini.empty()) {
    const auto end = ini.find('\n');
    const std::string_view line = Trim(ini.substr(0, end));
    ini = end == std::string_view::npos ? std::string_view{} : ini.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      inside = line == "[" + std::string(section) + "]";
      continue;
    }
    const auto eq = line.find('=');
    if (inside && eq != std::string_view::npos && Trim(line.substr(0, eq)) == key) {
      return Unquote(Trim(line.substr(eq + 1)));
    }
  }
  return {};
}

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
