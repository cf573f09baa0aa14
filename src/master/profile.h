#pragma once
// A module's settings as a JSON profile, the format every front end reads and writes:
//
//   { "tqm26-profile": 1, "read_at": "...", "port": "...", "line": "9600 8N1", "station": 3,
//     "parameters": { "temperature": 23.5, "sensor-type": "pt100", "address-baud": "3,9600", ... }
//     }
//
// Values are JSON numbers or texts as master/value_json.h writes them. Reading a profile
// keeps its writable settings in the order they are applied: the line's own settings last
// (after them the module answers at another address, rate or framing), the station address
// and rate very last; read-only entries (a dump has them) are named and skipped. Applying
// writes a setting only where the module's value differs, verified by reading it back.
// Texts here are English, for the command-line tool; the window words its own reports.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "master/module_client.h"
#include "protocol/parameters.h"

namespace tqm::master {

struct ProfileSetting {
  const Parameter* param;
  Value value;
};

// The key and number of the profile format, at the top of every profile written.
inline constexpr const char* kProfileFormatKey = "tqm26-profile";
inline constexpr int kProfileFormatVersion = 1;

struct Profile {
  std::vector<ProfileSetting> settings;  // writable, never a command; in the order applied
  std::vector<std::string> skipped;      // read-only entries, by identifier
};

// What is wrong with a profile's text ("not JSON", "unknown parameter \"x\"", a value out
// of range, ...), without a file's name.
struct ProfileRefusal {
  std::string text;
};

using ParsedProfile = std::variant<Profile, ProfileRefusal>;

// The profile in `text`. Pure: no file, no port, no exception.
ParsedProfile ParseProfile(std::string_view text);

struct ProfileHeader {
  std::string read_at;  // ISO 8601 local time
  std::string port;
  std::string line;  // Describe(LinkSettings)
  int station = 0;
};
using ProfileValues = std::vector<std::pair<const Parameter*, Value>>;

// The profile's text (indented JSON, without a final line break).
std::string ProfileText(const ProfileHeader& header, const ProfileValues& values);

// Every readable parameter of the module. A failed read is passed to `on_failure`; a live
// value the module cannot give (a sensor fault, or its refusal, on a parameter that has a
// fault word) is left out, any other failure ends the reading with it: a profile with holes
// would look complete.
std::variant<ProfileValues, ModuleFailure> ReadProfileValues(
    ModuleClient& module, const std::function<void(const ModuleFailure&)>& on_failure = {});

enum class SettingStatus : uint8_t { Unchanged, Changed, Failed };

struct SettingOutcome {
  const Parameter* param;
  SettingStatus status;
  Value wanted;
  std::optional<Value> before;           // the module's value, when it could be read
  std::optional<ModuleFailure> failure;  // Failed
};

// Faults after which nothing more is written to that module: it is not heard (no answer,
// damaged replies) or the port is gone.
bool StopsApplying(ModuleFault fault);

struct ApplyOutcome {
  std::vector<SettingOutcome> settings;  // one per setting tried, in order
  bool stopped = false;                  // ended early by a fault that StopsApplying
  bool cancelled = false;                // ended early by `cancelled`
};

// Applies `settings` in order to the module: reads each, writes it only where it differs
// and verifies it by reading back. Goes on after a refusal; ends at the first fault that
// StopsApplying. `each` hears every outcome as it is known; `cancelled` is asked before
// each setting.
ApplyOutcome ApplyProfile(ModuleClient& module, std::span<const ProfileSetting> settings,
                          const std::function<void(const SettingOutcome&)>& each = {},
                          const std::function<bool()>& cancelled = {});

}  // namespace tqm::master
