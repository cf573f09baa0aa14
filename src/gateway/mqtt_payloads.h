#pragma once
// The gateway's MQTT topics and payloads, as pure functions: what goes to the broker for a
// reading, a module's availability, the gateway's own state and the result of a set or a
// get, and how a set's or a get's topic is read back into its line, station and parameter.
//
//   <prefix>/<line>/<station>/<parameter>          a reading (JSON, QoS 1)
//   <prefix>/<line>/<station>/availability         "online" / "offline", retained
//   <prefix>/<line>/<station>/<parameter>/set      a value to write (from outside)
//   <prefix>/<line>/<station>/<parameter>/set/result   what became of it (JSON)
//   <prefix>/<line>/<station>/<parameter>/get          a read now (any payload)
//   <prefix>/<line>/<station>/<parameter>/get/result   its status (the reading also goes
//                                                      to the parameter's own topic)
//   <prefix>/gateway/<name>/status                 "online" / "offline", retained, last will
//   <prefix>/gateway/<name>/stats                  readings buffered, dropped, published

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/line_requests.h"
#include "gateway/reading.h"

namespace tqm::gateway {

std::string ReadingTopic(std::string_view prefix, std::string_view line, uint8_t station,
                         std::string_view param);
std::string AvailabilityTopic(std::string_view prefix, std::string_view line, uint8_t station);
std::string GatewayStatusTopic(std::string_view prefix, std::string_view name);
std::string GatewayStatsTopic(std::string_view prefix, std::string_view name);
// What the gateway subscribes to for sets and for gets.
std::string SetTopicFilter(std::string_view prefix);
std::string GetTopicFilter(std::string_view prefix);

// {"value": 23.5, "unit": "°C", "time": "...Z", "status": "ok"}; value null unless ok.
std::string ReadingPayload(const Reading& reading);
std::string_view AvailabilityPayload(bool online);

// The module and parameter a set or a get is aimed at.
struct ModuleTopic {
  std::string line;
  std::string station;  // as written; checked against the configuration
  std::string param;
};
// The parts of `<prefix>/<line>/<station>/<parameter>/set` (`.../get`); none for any other
// topic.
std::optional<ModuleTopic> ParseSetTopic(std::string_view prefix, std::string_view topic);
std::optional<ModuleTopic> ParseGetTopic(std::string_view prefix, std::string_view topic);

// The text of a value in a set's payload for the parameter table's reader: a JSON number or
// string, {"value": ...}, or the bare text ("1.5", "k", "5,9600"); empty for a command.
// None for JSON of another kind (a list, true, an object without "value").
std::optional<std::string> SetPayloadText(std::string_view payload);

// The result of a set on `.../set/result`:
//   {"status": "refused", "reason": ..., "time": ..., "request": ...}   nothing was sent
//   {"status": "ok", "value": ..., "unit": ..., "time": ..., "request": ...}
//   {"status": "failed", "reason": ..., "sent": true, ...}
// with "note" where the module moved (a new station or rate).
std::string SetRefusedPayload(std::string_view request, std::string_view reason,
                              std::string_view time);
std::string SetOutcomePayload(const Parameter& param, const SetOutcome& outcome,
                              std::string_view request, std::string_view time);

// The result of a get on `.../get/result`:
//   {"status": "refused", "reason": ..., "time": ...}       nothing was sent
//   {"status": "ok", "value": 23.5, "unit": "°C", "time": <the reading's>}
//   {"status": "no-answer" (or another reading's status), "value": null, "reason": ...}
//   {"status": "failed", "reason": ...}                      the line went away meanwhile
std::string GetRefusedPayload(std::string_view reason, std::string_view time);
std::string GetOutcomePayload(const GetOutcome& outcome, std::string_view time);

struct PublishCounts {
  uint64_t published = 0;  // handed to the client
  uint64_t delivered = 0;  // acknowledged by the broker
  uint64_t buffered = 0;   // waiting for the broker
  uint64_t dropped = 0;    // refused by the bound while the broker was away
};
std::string StatsPayload(const PublishCounts& counts, std::string_view time);

}  // namespace tqm::gateway
