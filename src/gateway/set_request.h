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

// A write of one register word from outside (the Modbus TCP door), judged as a set of the
// parameter at that register: the module configured on `line`, the parameter in its `set`
// list, the word one valid value of it. With `all_writes` (modbus_tcp_writes = "all")
// every write passes. `bad_value` tells a refused value from a refused write.
struct RegisterWriteRefusal {
  std::string reason;
  bool bad_value = false;
};
std::optional<RegisterWriteRefusal> JudgeRegisterWrite(const LineConfig& line, uint8_t station,
                                                       uint16_t reg, uint16_t word,
                                                       bool all_writes);

}  // namespace tqm::gateway
