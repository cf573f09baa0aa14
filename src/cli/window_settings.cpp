/*
 * Reads one key's value from INI text. Section headers switch which lines count, and the first
 * matching key=value in the section wins, trimmed and unquoted. An absent key gives "".
 */
#include "cli/window_settings.h"

namespace tqm::cli {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A trailing CR is trimmed, so files with CRLF line ends match.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string Unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash keeps the next character, except the closing quote: "a\"b" gives a"b.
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
    // A last line with no newline is still read.
    ini = end == std::string_view::npos ? std::string_view{} : ini.substr(end + 1);
    if (!line.empty() && line.front() == '[') {
      // The header is compared exactly after trimming; a later header for the same section turns
      // matching back on.
      inside = line == "[" + std::string(section) + "]";
      continue;
    }
    const auto eq = line.find('=');
    // The split is at the first '=', so a value may itself contain '='.
    if (inside && eq != std::string_view::npos && Trim(line.substr(0, eq)) == key) {
      return Unquote(Trim(line.substr(eq + 1)));
    }
  }
  return {};
}

}  // namespace tqm::cli
