#pragma once
// Facts about the application shown in its windows, kept in one place: the project's
// facts (version, maker, licence) come from the build, cmake/project_facts.cmake.

#include <string_view>

#include "tqm_version.h"

namespace tqm {

// The maker's web address, shown on the splash screen and, in capitals, in the main
// window's caption.
inline constexpr std::string_view kMakerUrl = build::kMakerUrl;
// "V1.0": the project's major and minor version, as the caption and the splash show it.
inline constexpr std::string_view kVersionText = build::kVersionText;

}  // namespace tqm
