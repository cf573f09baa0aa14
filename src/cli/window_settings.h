#pragma once
// The window's own port map setting ("Ports/Map"), read from the file in which the window
// keeps its settings on Linux (~/.config/tqm26-tool/tqm26-tool.conf, an INI file), so that a
// COM number means the same device here as in the window. Read only, without Qt.

#include <string>
#include <string_view>

namespace tqm::cli {

// The value of `key` in `section` of an INI text as the window writes it (a quoted value
// unquoted, \" and \\ undone); "" when absent.
std::string IniValue(std::string_view ini, std::string_view section, std::string_view key);

// The window's "Ports/Map" setting; "" when the window has none (or no settings file).
std::string WindowPortMapSetting();

}  // namespace tqm::cli
