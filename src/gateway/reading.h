#pragma once
// What a poll gives: one reading of one parameter of one module, as a typed value with its
// status and time. Each sink formats it at its own edge (JSON for MQTT, a sample for
// Prometheus); nothing here is text for the wire.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "master/module_client.h"
#include "protocol/parameters.h"
#include "protocol/read_status.h"

namespace tqm::gateway {

using ReadingStatus = ReadStatus;

struct Reading {
  std::string line;
  uint8_t station = 0;
  const Parameter* param = nullptr;
  std::optional<Value> value;  // Ok only
  std::optional<uint16_t> word;  // Ok only: the register word as the module sent it
  ReadingStatus status = ReadingStatus::Ok;
  uint8_t exception_code = 0;  // Exception only
  std::chrono::system_clock::time_point time;
  std::string detail;  // why, for a failed reading
};

// The status of a failed module read; none for a failure of the port (the line is down,
// which is no reading of any module).
std::optional<ReadingStatus> StatusOf(master::ModuleFault fault);

// The result of a failed request by name, as the request counters label it.
std::string_view ResultName(master::ModuleFault fault);

// A numeric parameter's value as a number (tenths as degrees); none for entries,
// station-and-rate pairs and commands.
std::optional<double> NumberOf(const Value& value);

// "2026-03-14T09:26:53.589Z": UTC to the millisecond, which every consumer of a plant's
// readings parses the same whatever the gateway's time zone.
std::string UtcTimestamp(std::chrono::system_clock::time_point at);

// What the gateway's lines report. Called on the line's own thread; implementations are
// thread-safe and quick (they hand off, never wait for the network).
class IGatewayEvents {
 public:
  virtual ~IGatewayEvents() = default;
  virtual void OnReading(const Reading& reading) = 0;
  virtual void OnAvailability(const std::string& line, uint8_t station, bool online) = 0;
  virtual void OnLineState(const std::string& line, bool up, const std::string& reason) = 0;
  // One request on the line, by result ("ok", "no-answer", "corrupt", "exception",
  // "sensor-error", "port", "read-back-differs") with its time on the line.
  virtual void OnRequest(const std::string& line, std::string_view result, int64_t round_trip_us) = 0;
  // The share of the last measured span that the line was busy, 0..1.
  virtual void OnLineLoad(const std::string& line, double busy) = 0;
};

}  // namespace tqm::gateway
