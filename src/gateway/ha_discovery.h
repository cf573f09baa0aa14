#pragma once
// Home Assistant's MQTT discovery: one retained config per polled parameter, so each module
// appears as a device with its readings as sensors, available while both the module and the
// gateway are online. Pure: the configuration in, topics and JSON out.

#include <string>
#include <string_view>
#include <vector>

#include "gateway/config.h"

namespace tqm::gateway {

struct RetainedMessage {
  std::string topic;
  std::string payload;
};

std::vector<RetainedMessage> DiscoveryMessages(const GatewayConfig& config,
                                               std::string_view gateway_name);

}  // namespace tqm::gateway
