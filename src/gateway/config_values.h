#pragma once
// The texts of the configuration that carry more than their type: listening addresses,
// MQTT topic parts, the broker's address, a line's port and the module's rates. Each is
// checked alone and refused with its reason.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "gateway/config.h"

namespace tqm::gateway {

// "HOST:PORT" ("[::1]:5020" for IPv6), or a bare "PORT", which listens on loopback only.
std::variant<ListenAddress, std::string> ParseListenAddress(std::string_view text);

// Why `text` cannot be one segment of a topic (a line's name, the gateway's name): only
// letters, digits, '-' and '_', 1 to 64 of them. None when it can.
std::optional<std::string> TopicSegmentProblem(std::string_view text);
// Why `text` cannot begin every topic: segments as above, separated by single '/'.
std::optional<std::string> TopicPrefixProblem(std::string_view text);

// Why `text` cannot be an MQTT client id: 1 to 128 characters.
std::optional<std::string> ClientIdProblem(std::string_view text);

struct BrokerRefusal {
  std::string text;
};
// "tcp://HOST:PORT", "ssl://HOST:PORT" (also mqtt:// and mqtts://); without a port the
// protocol's own (1883, 8883) is added. The address as the MQTT client takes it.
std::variant<std::string, BrokerRefusal> NormalizeBroker(std::string_view text);
bool IsTlsBroker(std::string_view broker);

// Why `text` names no line: a device must be an absolute path, a network port a valid
// tcp://, rfc2217:// or modbus-tcp:// address.
std::optional<std::string> LinePortProblem(std::string_view text);

// The rates the module offers (the parameter table's baud entries).
bool IsModuleRate(int64_t baud);
std::string ModuleRatesText();

}  // namespace tqm::gateway
