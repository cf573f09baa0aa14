#pragma once
// Facts about the application shown in its windows, kept in one place.

#include <string_view>

namespace tqm {

// The maker's web address, shown on the splash screen and, in capitals, in the main
// window's caption. A placeholder under the reserved .example domain until the maker's
// real address is known.
inline constexpr std::string_view kMakerUrl = "www.ostrevin.example";
inline constexpr std::string_view kVersionText = "V1.0";

}  // namespace tqm
