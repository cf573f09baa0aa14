#include "master/value_json.h"

namespace tqm::master {

nlohmann::ordered_json JsonOf(const Parameter& param, const Value& value) {
  if (const auto* t = std::get_if<TenthsValue>(&value)) {
    // Exact for tenths: the shortest text of t/10 is the tenths' own text.
    return static_cast<double>(t->tenths) / 10.0;
  }
  if (const auto* s = std::get_if<SignedValue>(&value)) return s->value;
  if (const auto* u = std::get_if<UnsignedValue>(&value)) return u->value;
  return FormatValue(param, value);
}

std::optional<std::string> TextOfJson(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) {
    return value.dump();
  }
  return std::nullopt;
}

}  // namespace tqm::master
