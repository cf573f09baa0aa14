#pragma once
// The window's own port map setting ("Ports/Map"), read from where the window keeps its
// settings: on Linux the INI file ~/.config/tqm26-tool/tqm26-tool.conf
// (window_settings_linux.cpp), on Windows the registry key
// HKEY_CURRENT_USER\Software\tqm26-tool\tqm26-tool (window_settings_win.cpp); so that a COM
// number means the same device here as in the window. Read only, without Qt.

#include <string>
#include <string_view>

namespace tqm::cli {

// The value of `key` in `section` of an INI text as the window writes it (a quoted value
// unquoted, \" and \\ undone); "" when absent.
std::string IniValue(std::string_view ini, std::string_view section, std::string_view key);

// The window's "Ports/Map" setting; "" when the window has none (or no settings file).
std::string WindowPortMapSetting();

}  // namespace tqm::cli
