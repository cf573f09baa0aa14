#pragma once
// Parameter values in JSON: numbers as numbers (23.5, 120), entries as their names
// ("pt100"), the station address and rate as "5,9600"; and back, through the parameter
// table's own text reader.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "protocol/parameters.h"

namespace tqm::master {

nlohmann::ordered_json JsonOf(const Parameter& param, const Value& value);

// The text ParseValue reads for a JSON value (a number or a string); none for other kinds.
std::optional<std::string> TextOfJson(const nlohmann::ordered_json& value);

}  // namespace tqm::master
