/*
 * Turns profile JSON into an ordered list of settings, writes module values back as profile JSON,
 * and reads or applies a module's settings through ModuleClient. ParseProfile produces the order
 * that ApplyProfile walks, and ReadProfileValues gives the values ProfileText writes. Parsing
 * stops at the first bad entry, so a profile is taken whole or refused.
 */
#include "master/profile.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "master/value_json.h"

namespace tqm::master {
ParsedProfile ParseProfile(std::string_view text) {
  // Exceptions are off: invalid text yields a discarded value instead of throwing.
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded()) return ProfileRefusal{"not JSON"};
  if (!doc.is_object() || !doc.contains("parameters") || !doc["parameters"].is_object()) {
    return ProfileRefusal{"no \"parameters\" object (make one with dump)"};
  }
  // A missing format key is accepted; a present one that differs is refused, whether 2 or the text
  // "1".
  if (doc.contains(kProfileFormatKey) && doc[kProfileFormatKey] != kProfileFormatVersion) {
    return ProfileRefusal{"profile format " + doc[kProfileFormatKey].dump() + " is not " +
                          std::to_string(kProfileFormatVersion)};
  }
  Profile profile;
  std::vector<ProfileSetting> link;
  // ordered_json keeps the file's entry order, which is kept apart from moving the link settings
  // to the end.
  for (const auto& [name, json] : doc["parameters"].items()) {
    const Parameter* param = FindParameter(name);
    if (!param) return ProfileRefusal{"unknown parameter \"" + name + "\""};
    if (param->type == ValueType::Action) {
      return ProfileRefusal{name + " is a command, not a setting; run it with set"};
    }
    // Read-only entries are skipped before their value is checked, so a dump's read-only values
    // never refuse it.
    if (!param->writable) {
      profile.skipped.push_back(name);
      continue;
    }
    const auto text_value = TextOfJson(json);
    if (!text_value) {
      return ProfileRefusal{name + ": " + json.dump() + " is neither a number nor a text"};
    }
    const ParseResult parsed = ParseValue(*param, *text_value);
    if (const auto* refusal = std::get_if<ValueRefusal>(&parsed))
      return ProfileRefusal{refusal->text};
    (ChangesLink(*param) ? link : profile.settings).push_back({param, std::get<Value>(parsed)});
  }
  // Moves AddressBaud after every other link setting, while stable_sort keeps the file order
  // within each group. For example, address-baud, parity, stop-bits becomes parity, stop-bits,
  // address-baud.
  std::stable_sort(link.begin(), link.end(), [](const ProfileSetting& a, const ProfileSetting& b) {
    return (a.param->type != ValueType::AddressBaud) && (b.param->type == ValueType::AddressBaud);
  });
  profile.settings.insert(profile.settings.end(), link.begin(), link.end());
  return profile;
}

std::string ProfileText(const ProfileHeader& header, const ProfileValues& values) {
  nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
  for (const auto& [param, value] : values)
    parameters[std::string(param->id)] = JsonOf(*param, value);
  const nlohmann::ordered_json doc = {{kProfileFormatKey, kProfileFormatVersion},
                                      {"read_at", header.read_at},
                                      {"port", header.port},
                                      {"line", header.line},
                                      {"station", header.station},
                                      {"parameters", parameters}};
  return doc.dump(2);
}

std::variant<ProfileValues, ModuleFailure> ReadProfileValues(
    ModuleClient& module, const std::function<void(const ModuleFailure&)>& on_failure) {
  ProfileValues values;
  // Walks the parameter table in its order, so a profile lists parameters in table order.
  for (const Parameter& param : Parameters()) {
    if (!param.readable) continue;
    auto got = module.Read(param);
    if (auto* failure = std::get_if<ModuleFailure>(&got)) {
      if (on_failure) on_failure(*failure);
      const bool refused =
          failure->fault == ModuleFault::Exception || failure->fault == ModuleFault::SensorFault;
      // on_failure has already heard this failure, so it can still be reported although the value
      // is left out.
      if (refused && param.fault_word) continue;  // a live value, not a setting
      return std::move(*failure);
    }
    values.emplace_back(&param, std::get<Value>(std::move(got)));
  }
  return values;
}

bool StopsApplying(ModuleFault fault) {
  return fault == ModuleFault::NoAnswer || fault == ModuleFault::Corrupt ||
         fault == ModuleFault::Port;
}

ApplyOutcome ApplyProfile(ModuleClient& module, std::span<const ProfileSetting> settings,
                          const std::function<void(const SettingOutcome&)>& each,
                          const std::function<bool()>& cancelled) {
  ApplyOutcome outcome;
  auto record = [&](SettingOutcome setting) {
    if (each) each(setting);
    outcome.settings.push_back(std::move(setting));
  };
  for (const ProfileSetting& s : settings) {
    // Asked before each setting, so a setting already begun always finishes.
    if (cancelled && cancelled()) {
      outcome.cancelled = true;
      break;
    }
    // Reading first lets an equal value stay unwritten and gives the report the old value.
    auto before = module.Read(*s.param);
    if (auto* failure = std::get_if<ModuleFailure>(&before)) {
      // A refusal or bad value goes on to the next setting; no answer, a damaged reply or a port
      // fault ends the loop with stopped set.
      const bool stops = StopsApplying(failure->fault);
      record({s.param, SettingStatus::Failed, s.value, std::nullopt, std::move(*failure)});
      if (stops) {
        outcome.stopped = true;
        break;
      }
      continue;
    }
    const Value old = std::get<Value>(before);
    if (old == s.value) {
      record({s.param, SettingStatus::Unchanged, s.value, old, std::nullopt});
      continue;
    }
    auto written = module.Write(*s.param, s.value);
    if (auto* failure = std::get_if<ModuleFailure>(&written)) {
      const bool stops = StopsApplying(failure->fault);
      record({s.param, SettingStatus::Failed, s.value, old, std::move(*failure)});
      if (stops) {
        outcome.stopped = true;
        break;
      }
      continue;
    }
    record({s.param, SettingStatus::Changed, s.value, old, std::nullopt});
  }
  return outcome;
}

}  // namespace tqm::master
