/*
 * Converts text between UTF-8 and UTF-16 with the usual two calls of the Win32 converters: the
 * first gets the length, the second fills a buffer of exactly that length. SystemMessage asks the
 * system for an error's text and hands the result through Utf8Of.
 */
#include "master/win_text.h"

#include <windows.h>

namespace tqm::master {

std::wstring WideOf(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // With no buffer the call returns the count of UTF-16 units needed; since the length is given,
  // no terminator is counted or written.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code with no system text comes back as, for example, "error 1234".
  if (n == 0 || !text) return "error " + std::to_string(code);
  std::wstring_view message(text, n);
  // Trailing line breaks, spaces and full stops go, so a message ending ".\r\n" ends at its last
  // word.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.remove_suffix(1);
  }
  // Converted before LocalFree, because `message` points into the buffer the system allocated.
  std::string utf8 = Utf8Of(message);
  ::LocalFree(text);
  return utf8;
}

}  // namespace tqm::master
