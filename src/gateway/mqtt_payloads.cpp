/*
 * Builds MQTT topics by joining a prefix and parts with '/', turns readings, set and get outcomes
 * and counters into JSON text, and reads set and get topics and set payloads back into their
 * parts. ordered_json keeps keys in the order they are set, so every payload prints its fields in
 * a fixed order. No function keeps any state between calls.
 */
#include "gateway/mqtt_payloads.h"

#include <nlohmann/json.hpp>

namespace tqm::gateway {
namespace {

using Json = nlohmann::ordered_json;

// Prefix "tqm" with parts {"l1", "5", "temp"} gives "tqm/l1/5/temp"; an empty prefix gives a
// leading "/".
std::string Join(std::string_view prefix, std::initializer_list<std::string_view> parts) {
  std::string topic(prefix);
  for (std::string_view part : parts) {
    topic += '/';
    topic += part;
  }
  return topic;
}

// A value in JSON: numbers as numbers, entries and pairs as their text.
Json JsonValue(const Parameter& param, const Value& value) {
  if (const auto number = NumberOf(value)) {
    if (std::holds_alternative<TenthsValue>(value)) return *number;
    return static_cast<int64_t>(*number);
  }
  if (std::holds_alternative<ActionValue>(value)) return nullptr;
  return FormatValue(param, value);
}

}  // namespace

std::string ReadingTopic(std::string_view prefix, std::string_view line, uint8_t station,
                         std::string_view param) {
  return Join(prefix, {line, std::to_string(station), param});
}

std::string AvailabilityTopic(std::string_view prefix, std::string_view line, uint8_t station) {
  return Join(prefix, {line, std::to_string(station), "availability"});
}

std::string GatewayStatusTopic(std::string_view prefix, std::string_view name) {
  return Join(prefix, {"gateway", name, "status"});
}

std::string GatewayStatsTopic(std::string_view prefix, std::string_view name) {
  return Join(prefix, {"gateway", name, "stats"});
}

// Each "+" matches one level, so only topics with exactly line, station and parameter between the
// prefix and "set" arrive; ParseSetTopic checks the same shape.
std::string SetTopicFilter(std::string_view prefix) {
  return Join(prefix, {"+", "+", "+", "set"});
}

std::string GetTopicFilter(std::string_view prefix) {
  return Join(prefix, {"+", "+", "+", "get"});
}

std::string ReadingPayload(const Reading& reading) {
  Json j;
  // reading.param is dereferenced with or without a value.
  j["value"] = reading.value ? JsonValue(*reading.param, *reading.value) : Json(nullptr);
  j["unit"] = std::string(reading.param->unit);
  j["time"] = UtcTimestamp(reading.time);
  j["status"] = StatusText(reading.status, reading.exception_code);
  return j.dump();
}

std::string_view AvailabilityPayload(bool online) {
  return online ? "online" : "offline";
}

namespace {

// The parts of `<prefix>/<line>/<station>/<parameter>/<command>`.
std::optional<ModuleTopic> ParseModuleTopic(std::string_view prefix, std::string_view topic,
                                            std::string_view command) {
  // The topic must start with the prefix, then '/', then at least one more character.
  if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
      topic[prefix.size()] != '/') {
    return std::nullopt;
  }
  std::string_view rest = topic.substr(prefix.size() + 1);
  std::string parts[4];
  // With prefix "tqm", "tqm/l1/5/temp/set" yields l1, 5, temp and set. "tqm/l1//temp/set" fails on
  // the empty part, and ".../set/result" fails because the fourth part is followed by a slash.
  for (int i = 0; i < 4; ++i) {
    const std::size_t slash = rest.find('/');
    parts[i] = std::string(rest.substr(0, slash));
    if (parts[i].empty()) return std::nullopt;
    if (i < 3 && slash == std::string_view::npos) return std::nullopt;
    if (i == 3 && slash != std::string_view::npos) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (parts[3] != command) return std::nullopt;
  return ModuleTopic{parts[0], parts[1], parts[2]};
}

}  // namespace

std::optional<ModuleTopic> ParseSetTopic(std::string_view prefix, std::string_view topic) {
  return ParseModuleTopic(prefix, topic, "set");
}

std::optional<ModuleTopic> ParseGetTopic(std::string_view prefix, std::string_view topic) {
  return ParseModuleTopic(prefix, topic, "get");
}

std::optional<std::string> SetPayloadText(std::string_view payload) {
  // Parsing without exceptions marks anything that is not JSON as discarded: "k" or "5,9600" go
  // back as the raw text, while "1.5" parses as a number and comes back through dump.
  const Json j = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::string(payload);  // bare text: the reader judges it
  const Json* value = &j;
  if (j.is_object()) {
    // The object must hold exactly the key "value": {"value": 1, "x": 2} gives none.
    if (j.size() != 1 || !j.contains("value")) return std::nullopt;
    value = &j["value"];
  }
  if (value->is_string()) return value->get<std::string>();
  // null stands for a command, so its text is empty.
  if (value->is_null()) return std::string();
  if (value->is_number()) return value->dump();
  // Booleans, arrays and objects nested under "value" reach here and give none.
  return std::nullopt;
}

std::string SetRefusedPayload(std::string_view request, std::string_view reason,
                              std::string_view time) {
  Json j;
  j["status"] = "refused";
  j["reason"] = std::string(reason);
  j["time"] = std::string(time);
  j["request"] = std::string(request);
  // Compact output; invalid UTF-8 in the echoed request or reason is replaced instead of making
  // dump throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string SetOutcomePayload(const Parameter& param, const SetOutcome& outcome,
                              std::string_view request, std::string_view time) {
  Json j;
  if (outcome.failure) {
    // With a failure, sent tells whether the module was reached: "failed" if so, "refused" if
    // nothing went out.
    j["status"] = outcome.sent ? "failed" : "refused";
    j["reason"] = outcome.failure->text;
    j["sent"] = outcome.sent;
  } else {
    j["status"] = "ok";
    if (outcome.read_back) j["value"] = JsonValue(param, *outcome.read_back);
    j["unit"] = std::string(param.unit);
  }
  j["time"] = std::string(time);
  j["request"] = std::string(request);
  if (!outcome.note.empty()) j["note"] = outcome.note;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string GetRefusedPayload(std::string_view reason, std::string_view time) {
  Json j;
  j["status"] = "refused";
  j["reason"] = std::string(reason);
  j["time"] = std::string(time);
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string GetOutcomePayload(const GetOutcome& outcome, std::string_view time) {
  Json j;
  // Without a reading the caller's time is used; with one, the reading's own time is.
  if (!outcome.reading) {
    j["status"] = outcome.sent ? "failed" : "refused";
    j["reason"] = outcome.reason;
    j["time"] = std::string(time);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  const Reading& reading = *outcome.reading;
  j["status"] = StatusText(reading.status, reading.exception_code);
  j["value"] = reading.value ? JsonValue(*reading.param, *reading.value) : Json(nullptr);
  j["unit"] = std::string(reading.param->unit);
  j["time"] = UtcTimestamp(reading.time);
  if (!reading.detail.empty()) j["reason"] = reading.detail;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string StatsPayload(const PublishCounts& counts, std::string_view time) {
  Json j;
  j["buffered"] = counts.buffered;
  j["dropped"] = counts.dropped;
  j["published"] = counts.published;
  j["delivered"] = counts.delivered;
  j["time"] = std::string(time);
  return j.dump();
}

}  // namespace tqm::gateway
