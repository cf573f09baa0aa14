/*
 * Builds one retained Home Assistant sensor config for each polled parameter of each module on
 * each line, and nothing when MQTT is not configured. Each config points at the parameter's
 * reading topic and takes the value field of the reading's JSON. It lists two availability topics:
 * the module's and the gateway's.
 */
#include "gateway/ha_discovery.h"

#include <nlohmann/json.hpp>

#include "gateway/mqtt_payloads.h"

namespace tqm::gateway {

std::vector<RetainedMessage> DiscoveryMessages(const GatewayConfig& config,
                                               std::string_view gateway_name) {
  std::vector<RetainedMessage> messages;
  if (!config.mqtt) return messages;
  const MqttConfig& mqtt = *config.mqtt;
  // Example: gateway "north", line "l1", station 3, parameter "p" give node tqm26_north, unique_id
  // tqm26_north_l1_3_p and topic <discovery_prefix>/sensor/tqm26_north/l1_3_p/config.
  const std::string node = "tqm26_" + std::string(gateway_name);
  for (const LineConfig& line : config.lines) {
    for (const ModuleConfig& module : line.modules) {
      const std::string station = std::to_string(module.station);
      const std::string device = node + "_" + line.name + "_" + station;
      for (const PolledParameter& polled : module.read) {
        const Parameter* param = polled.param;
        const std::string object = line.name + "_" + station + "_" + std::string(param->id);
        nlohmann::ordered_json j;
        j["name"] = std::string(param->id);
        j["unique_id"] = node + "_" + object;
        j["state_topic"] = ReadingTopic(mqtt.prefix, line.name, module.station, param->id);
        j["value_template"] = "{{ value_json.value }}";
        if (!param->unit.empty()) j["unit_of_measurement"] = std::string(param->unit);
        // Only a unit of exactly °C marks the sensor as a temperature.
        if (param->unit == "°C") j["device_class"] = "temperature";
        // Other value types are published without a state class.
        if (param->type == ValueType::Tenths || param->type == ValueType::Signed ||
            param->type == ValueType::Unsigned) {
          j["state_class"] = "measurement";
        }
        j["availability"] = nlohmann::ordered_json::array(
            {{{"topic", AvailabilityTopic(mqtt.prefix, line.name, module.station)}},
             {{"topic", GatewayStatusTopic(mqtt.prefix, gateway_name)}}});
        // With "all", the sensor is available only while both topics above say online.
        j["availability_mode"] = "all";
        // Every parameter of a module carries the same device identifier, so they group under one
        // device, linked through the gateway node.
        j["device"] = {{"identifiers", {device}},
                       {"name", "TQM26 " + line.name + " station " + station},
                       {"model", "TQM26"},
                       {"via_device", node}};
        messages.push_back(
            {mqtt.discovery_prefix + "/sensor/" + node + "/" + object + "/config", j.dump()});
      }
    }
  }
  return messages;
}

}  // namespace tqm::gateway
