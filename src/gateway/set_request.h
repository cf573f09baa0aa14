#pragma once
// A set or a get from outside, judged before anything is sent. A set: the module must be
// configured, the parameter open to remote writes in that module's `set` list, and the
// payload one valid value of the parameter. A get: the module configured and the parameter
// one that can be read, polled or not. Every refusal names its reason; only what passes
// reaches the line.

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

struct ValidGet {
  std::size_t line = 0;
  uint8_t station = 0;
  const Parameter* param = nullptr;
};

std::variant<ValidGet, SetRefusal> ValidateGet(const GatewayConfig& config,
                                               const ModuleTopic& topic, bool retained);

std::variant<ValidSet, SetRefusal> ValidateSet(const GatewayConfig& config,
                                               const ModuleTopic& topic, std::string_view payload,
                                               bool retained);

}  // namespace tqm::gateway
