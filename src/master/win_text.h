#pragma once
// Texts between the Win32 API and the program (Windows only): the API speaks UTF-16, the
// program UTF-8; the system's own words for an error code, as Windows shows them to the
// user (in the user's language).

#include <cstdint>
#include <string>
#include <string_view>

namespace tqm::master {

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// The system's message for an error code (GetLastError, WSAGetLastError), without its
// line break; "error N" where the system has no text for it.
std::string SystemMessage(uint32_t code);

}  // namespace tqm::master
