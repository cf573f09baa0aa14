#pragma once
// A set from outside, judged before anything is sent: the module must be configured, the
// parameter open to remote writes in that module's `set` list, and the payload one valid
// value of the parameter. Every refusal names its reason; only a set that passes reaches
// the line.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "gateway/config.h"
#include "gateway/mqtt_payloads.h"

namespace tqm::gateway {

struct ValidSet {
  std::size_t line = 0;  // index in the configuration's lines
  uint8_t station = 0;
  const Parameter* param = nullptr;
  Value value;
};

struct SetRefusal {
  std::string reason;
};

// A payload longer than this is no value of any parameter.
inline constexpr std::size_t kMaxSetPayload = 256;

std::variant<ValidSet, SetRefusal> ValidateSet(const GatewayConfig& config, const SetTopic& topic,
                                               std::string_view payload, bool retained);

}  // namespace tqm::gateway
