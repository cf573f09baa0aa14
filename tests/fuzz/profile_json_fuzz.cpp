// The profile text that `tqm26-cli apply` and the window read: any text gives settings or a
// refusal with its reason, and nothing is thrown. Every setting is a writable parameter (never a command) with a value
// that encodes for the module; every entry of the parameters object is a setting or named as
// skipped; and the settings written out as a profile read back the same.

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "fuzz_input.h"
#include "master/profile.h"
#include "master/value_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  using namespace tqm::master;
  fuzz::FuzzInput in(data, size);
  const std::string_view text = in.RestText();

  const ParsedProfile parsed = ParseProfile(text);
  if (const auto* refusal = std::get_if<ProfileRefusal>(&parsed)) {
    fuzz::Require(!refusal->text.empty(), "a refusal says why");
    return 0;
  }
  const Profile& profile = std::get<Profile>(parsed);
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (const ProfileSetting& s : profile.settings) {
    fuzz::Require(s.param != nullptr && FindParameter(s.param->id) == s.param,
                  "a setting is a parameter of the table");
    fuzz::Require(s.param->writable && s.param->type != ValueType::Action,
                  "a setting is writable and not a command");
    fuzz::Require(std::holds_alternative<RegisterBytes>(Encode(*s.param, s.value)),
                  "a setting's value encodes for the module");
    values[std::string(s.param->id)] = JsonOf(*s.param, s.value);
  }
  for (const std::string& name : profile.skipped) {
    const Parameter* param = FindParameter(name);
    fuzz::Require(param != nullptr && !param->writable && param->type != ValueType::Action,
                  "what is skipped is a read-only parameter");
  }
  // Each entry of the text's parameters object is accounted for, once (a key given twice
  // counts once, as the JSON reader keeps one value per key).
  const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  fuzz::Require(doc.is_object() && doc.contains("parameters"), "an accepted text is a profile");
  fuzz::Require(profile.settings.size() + profile.skipped.size() == doc["parameters"].size(),
                "every entry is a setting or skipped");

  // Written out the way dump writes a profile, the settings read back the same.
  const nlohmann::ordered_json out = {{kProfileFormatKey, kProfileFormatVersion},
                                      {"parameters", values}};
  const ParsedProfile back = ParseProfile(out.dump(2));
  const auto* again = std::get_if<Profile>(&back);
  fuzz::Require(again != nullptr && again->skipped.empty() &&
                    again->settings.size() == values.size(),
                "a written profile reads back");
  for (const ProfileSetting& s : again->settings) {
    const ProfileSetting* original = nullptr;
    for (const ProfileSetting& t : profile.settings) {
      if (t.param == s.param) original = &t;
    }
    fuzz::Require(original != nullptr && original->value == s.value,
                  "a written profile reads back to the same values");
  }
  return 0;
}
