// Where the window keeps its settings on Windows: the registry, as QSettings' native format
// there has it. The window's settings are under its application name twice (the
// organisation and the application), a group is a subkey and a key a value:
// "Ports/Map" is the value Map of HKEY_CURRENT_USER\Software\tqm26-tool\tqm26-tool\Ports.
// The window falls back, as QSettings does, to the organisation's defaults and to the
// machine's keys; so does this reader.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/window_settings.h"
#include "master/win_text.h"

namespace tqm::cli {
namespace {

struct Place {
  HKEY root;
  const wchar_t* key;
};
// HKEY_CURRENT_USER and its kin are pointers made from numbers: not constant expressions.
const Place kPlaces[] = {
    {HKEY_CURRENT_USER, L"Software\\tqm26-tool\\tqm26-tool\\Ports"},
    {HKEY_CURRENT_USER, L"Software\\tqm26-tool\\OrganizationDefaults\\Ports"},
    {HKEY_LOCAL_MACHINE, L"Software\\tqm26-tool\\tqm26-tool\\Ports"},
    {HKEY_LOCAL_MACHINE, L"Software\\tqm26-tool\\OrganizationDefaults\\Ports"},
};

// The value as text: a string, or a list of strings (QSettings writes a list so) joined
// with commas, as the window joins it.
std::optional<std::string> ReadText(const Place& place, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (::RegGetValueW(place.root, place.key, name, RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ |
                                                      RRF_NOEXPAND | RRF_RT_REG_EXPAND_SZ,
                     &type, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
  if (::RegGetValueW(place.root, place.key, name,
                     RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ | RRF_NOEXPAND | RRF_RT_REG_EXPAND_SZ,
                     &type, data.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text(data.data(), bytes / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  if (type == REG_MULTI_SZ) std::replace(text.begin(), text.end(), L'\0', L',');
  return master::Utf8Of(text);
}

}  // namespace

std::string WindowPortMapSetting() {
  for (const Place& place : kPlaces) {
    if (auto text = ReadText(place, L"Map")) return *text;
  }
  return {};
}

}  // namespace tqm::cli
