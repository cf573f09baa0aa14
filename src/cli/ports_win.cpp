// The system's serial ports on Windows: the COM ports the registry's serial map lists (every
// port driver enters its ports there), the names Device Manager shows for them (SetupAPI),
// and whether one can be opened now.

#include <windows.h>
// After windows.h: the class GUIDs, defined in this file.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>

#include "cli/ports.h"
#include "master/win_line.h"
#include "master/win_text.h"
#include "serial/net_address.h"

namespace tqm::cli {
namespace {

// A registry value as text: a string, or a list of strings joined with commas.
std::string RegistryText(const std::vector<wchar_t>& data, DWORD type) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return {};
  std::wstring text(data.begin(), data.end());
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  if (type == REG_MULTI_SZ) std::replace(text.begin(), text.end(), L'\0', L',');
  return master::Utf8Of(text);
}

}  // namespace

PortNaming SystemPortNaming() {
  return PortNaming::Windows;
}

std::vector<std::string> ListSerialDevices() {
  std::vector<std::string> ports;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;  // no port driver has entered a port
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_size = 256;
    std::vector<wchar_t> data(256);
    DWORD data_bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG r = ::RegEnumValueW(key, i, name, &name_size, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &data_bytes);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;
    data.resize(data_bytes / sizeof(wchar_t));
    const std::string port = RegistryText(data, type);
    if (!port.empty()) ports.push_back(port);
  }
  ::RegCloseKey(key);
  std::sort(ports.begin(), ports.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  return ports;
}

std::string ByIdName(const std::string&) {
  return {};
}

std::map<std::string, std::string> FriendlyNames() {
  std::map<std::string, std::string> names;
  HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    // The port's name is in the device's own key; its friendly name is a property.
    HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    std::vector<wchar_t> port(64);
    DWORD port_bytes = static_cast<DWORD>(port.size() * sizeof(wchar_t));
    DWORD type = 0;
    const LONG r = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                      reinterpret_cast<BYTE*>(port.data()), &port_bytes);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS) continue;
    port.resize(port_bytes / sizeof(wchar_t));
    std::vector<wchar_t> friendly(256);
    if (!::SetupDiGetDeviceRegistryPropertyW(
            devices, &device, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(friendly.data()),
            static_cast<DWORD>(friendly.size() * sizeof(wchar_t)), nullptr)) {
      continue;
    }
    const std::string name = RegistryText(friendly, type);
    if (!name.empty()) names[RegistryText(port, REG_SZ)] = name;
  }
  ::SetupDiDestroyDeviceInfoList(devices);
  return names;
}

Access CheckAccess(const std::string& device) {
  if (HasNetScheme(device)) return {true, {}};
  // No access asked for: the open reads nothing, writes nothing and sets nothing, yet fails
  // as any open would while another program holds the port.
  const std::wstring path = master::WideOf(master::DevicePathOf(device));
  HANDLE handle =
      ::CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {false, master::OpenFailureReason(::GetLastError())};
  ::CloseHandle(handle);
  return {true, {}};
}

PortTarget NamedPort(const std::string& text) {
  return PortTarget{text, text, 0};
}

}  // namespace tqm::cli
