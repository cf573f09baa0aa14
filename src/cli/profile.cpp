/*
 * Checks a profile's JSON text against the parameter table, entry by entry. The first unknown
 * name, command, non-scalar value or refused value rejects the whole profile. Read-only entries
 * are listed as skipped, and writable ones become settings in the text's order.
 */
#include "cli/profile.h"

#include <nlohmann/json.hpp>

#include "cli/value_json.h"

namespace tqm::cli {

ParsedProfile ParseProfile(std::string_view text) {
  // With exceptions off, bad JSON gives a discarded value; ordered_json keeps the file's entry
  // order for the settings.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded()) return ProfileRefusal{"not JSON"};
  if (!doc.is_object() || !doc.contains("parameters") || !doc["parameters"].is_object()) {
    return ProfileRefusal{"no \"parameters\" object (make one with dump)"};
  }
  // A missing format key is accepted; a present one must equal the version as JSON, so the string
  // "1" is refused.
  if (doc.contains(kProfileFormatKey) && doc[kProfileFormatKey] != kProfileFormatVersion) {
    return ProfileRefusal{"profile format " + doc[kProfileFormatKey].dump() + " is not " +
                          std::to_string(kProfileFormatVersion)};
  }
  Profile profile;
  for (const auto& [name, json] : doc["parameters"].items()) {
    const Parameter* param = FindParameter(name);
    if (!param) return ProfileRefusal{"unknown parameter \"" + name + "\""};
    if (param->type == ValueType::Action) {
      return ProfileRefusal{name + " is a command, not a setting; run it with set"};
    }
    // This test comes after the command test, so a dump's read-only entries pass without their
    // values being checked.
    if (!param->writable) {
      profile.skipped.push_back(name);
      continue;
    }
    const auto text_value = TextOfJson(json);
    if (!text_value) {
      return ProfileRefusal{name + ": " + json.dump() + " is neither a number nor a text"};
    }
    const ParseResult parsed = ParseValue(*param, *text_value);
    if (const auto* refusal = std::get_if<ValueRefusal>(&parsed)) {
      return ProfileRefusal{refusal->text};
    }
    profile.settings.push_back({param, std::get<Value>(parsed)});
  }
  return profile;
}

}  // namespace tqm::cli
