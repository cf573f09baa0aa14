#pragma once
// The latest of everything the lines reported, kept for whoever asks (the metrics endpoint):
// each configured parameter's last reading, each module's and line's state, requests
// counted by result, round trips in buckets, each line's load. Asking never touches a line,
// so scrapes cannot collide with polls or with each other; its size is fixed by the
// configuration, so it does not grow however long the gateway runs.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gateway/config.h"
#include "gateway/reading.h"

namespace tqm::gateway {

// Upper bounds of the round-trip buckets, in seconds.
inline constexpr std::array<double, 9> kRoundTripBuckets = {0.005, 0.01, 0.02, 0.05, 0.1,
                                                            0.2,   0.5,  1.0,  2.0};

struct CachedReading {
  std::string line;
  uint8_t station = 0;
  const Parameter* param = nullptr;
  std::optional<double> number;  // the last value, while the last reading was ok and numeric
  ReadingStatus status = ReadingStatus::NoAnswer;
  std::chrono::system_clock::time_point time;  // of the last ok reading
  bool ever = false;                           // a reading has come
};

struct CachedLine {
  std::string name;
  bool up = false;
  double load = 0;
  std::map<uint8_t, bool> online;            // by station
  std::map<std::string, uint64_t, std::less<>> requests;  // by result
  std::array<uint64_t, kRoundTripBuckets.size()> round_trip_buckets{};  // not cumulative
  uint64_t round_trips = 0;
  double round_trip_sum = 0;
};

struct CacheSnapshot {
  std::vector<CachedReading> readings;
  std::vector<CachedLine> lines;
};

class ReadingsCache : public IGatewayEvents {
 public:
  explicit ReadingsCache(const GatewayConfig& config);

  void OnReading(const Reading& reading) override;
  void OnAvailability(const std::string& line, uint8_t station, bool online) override;
  void OnLineState(const std::string& line, bool up, const std::string& reason) override;
  void OnRequest(const std::string& line, std::string_view result, int64_t round_trip_us) override;
  void OnLineLoad(const std::string& line, double busy) override;

  CacheSnapshot Snapshot() const;

 private:
  CachedLine* Line(const std::string& name);

  mutable std::mutex mutex_;
  std::vector<CachedReading> readings_;
  std::map<std::tuple<std::string, uint8_t, std::string_view>, std::size_t> index_;
  std::vector<CachedLine> lines_;
};

}  // namespace tqm::gateway
