#pragma once
// A profile's text, as dump writes it and apply reads it: the settings it holds, each a
// known parameter with a value its range accepts, or a refusal that says why. Pure: no
// file, no port, no exception.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/parameters.h"

namespace tqm::cli {

// The key and number of the profile format, at the top of every profile dump writes.
inline constexpr const char* kProfileFormatKey = "tqm26-profile";
inline constexpr int kProfileFormatVersion = 1;

struct ProfileSetting {
  const Parameter* param;  // writable, never a command
  Value value;
};

struct Profile {
  std::vector<ProfileSetting> settings;  // in the order of the text
  std::vector<std::string> skipped;      // read-only entries (a dump has them)
};

// What is wrong with the text, without the file's name ("unknown parameter \"x\"").
struct ProfileRefusal {
  std::string text;
};

using ParsedProfile = std::variant<Profile, ProfileRefusal>;

ParsedProfile ParseProfile(std::string_view text);

}  // namespace tqm::cli
