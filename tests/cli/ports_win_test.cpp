// Port names on Windows (run under Wine here): COM numbers are Windows' own, the user's map
// comes from TQM26_PORTS and from the window's settings in the registry.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/ports.h"
#include "cli/window_settings.h"
#include "resolve_check.h"

namespace tqm::cli {
namespace {

constexpr const wchar_t* kWindowPorts = L"Software\\tqm26-tool\\tqm26-tool\\Ports";

void SetPortsVariable(const char* value) {
  ::_putenv_s("TQM26_PORTS", value);  // "" removes it
}

// The window's settings as the window would keep them, put into the registry for a test and
// taken out after it. A machine whose user has settings of the window is left alone.
class WindowRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY existing = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tqm26-tool", 0, KEY_READ, &existing) ==
        ERROR_SUCCESS) {
      ::RegCloseKey(existing);
      GTEST_SKIP() << "this user has settings of the window; not touched";
    }
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kWindowPorts, 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key_, nullptr),
              ERROR_SUCCESS);
    SetPortsVariable("");
  }
  void TearDown() override {
    if (key_) {
      ::RegCloseKey(key_);
      ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\tqm26-tool");
    }
    SetPortsVariable("");
  }
  void SetMap(const std::wstring& text, DWORD type) {
    ASSERT_EQ(::RegSetValueExW(key_, L"Map", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

TEST(WindowsPorts, ANumberIsThatComPortListedOrNot) {
  SetPortsVariable("");
  const struct {
    const char* text;
    const char* device;
    const char* label;
  } rows[] = {
      {"COM5", "COM5", "COM5"},
      {"5", "COM5", "COM5"},
      {"com12", "COM12", "COM12"},
      {"\\\\.\\COM7", "\\\\.\\COM7", "\\\\.\\COM7"},
      {"tcp://gateway:4001", "tcp://gateway:4001", "tcp://gateway:4001"},
      {"COM0", "", ""},
      {"101", "", ""},
      {"tcp://gateway", "", ""},
  };
  for (const auto& row : rows) ExpectResolved(row.text, row.device, row.label);
}

TEST(WindowsPorts, TheUsersMapRenumbersPorts) {
  SetPortsVariable("3=com7, 4=tcp://gw:4001");
  ExpectResolved("3", "COM7", "COM3 (COM7)");
  ExpectResolved("4", "tcp://gw:4001");
  SetPortsVariable("");
}

TEST_F(WindowRegistry, ReadsThePortMapTheWindowKeeps) {
  SetMap(L"6=COM9", REG_SZ);
  EXPECT_EQ(WindowPortMapSetting(), "6=COM9");
  ExpectResolved("6", "COM9");
  // A list (QSettings writes one for a text it split at its commas) reads as one text.
  SetMap(std::wstring(L"6=COM9\0 7=COM10\0", 16), REG_MULTI_SZ);
  EXPECT_EQ(WindowPortMapSetting(), "6=COM9, 7=COM10");
  ExpectResolved("7", "COM10");
  // The environment wins, as in the window.
  SetPortsVariable("6=COM11");
  ExpectResolved("6", "COM11");
  ExpectResolved("7", "COM10");
}

TEST(WindowsPorts, NoWindowSettingsNoMap) {
  HKEY existing = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\tqm26-tool", 0, KEY_READ, &existing) ==
      ERROR_SUCCESS) {
    ::RegCloseKey(existing);
    GTEST_SKIP() << "this user has settings of the window";
  }
  EXPECT_EQ(WindowPortMapSetting(), "");
}

}  // namespace
}  // namespace tqm::cli
