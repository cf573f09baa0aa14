/*
 * Keeps the lines' latest reports as an events sink. The constructor lays out one slot per
 * configured polled parameter and one entry per line, each On* call updates its slot in place
 * under one mutex, and Snapshot copies everything out under that mutex. Reports for unconfigured
 * lines, stations or parameters are dropped; only a line's request counts gain a key per new
 * result name.
 */
#include "gateway/readings_cache.h"

#include <algorithm>

namespace tqm::gateway {

ReadingsCache::ReadingsCache(const GatewayConfig& config) {
  for (const LineConfig& line : config.lines) {
    CachedLine cached;
    cached.name = line.name;
    for (const ModuleConfig& module : line.modules) {
      cached.online[module.station] = false;
      for (const PolledParameter& polled : module.read) {
        const Parameter* param = polled.param;
        // The index stores a position in readings_ and a view of param->id, so the parameters must
        // outlive the cache; a parameter listed twice for a module leaves only its last slot
        // indexed.
        index_[{line.name, module.station, param->id}] = readings_.size();
        CachedReading reading;
        reading.line = line.name;
        reading.station = module.station;
        reading.param = param;
        readings_.push_back(reading);
      }
    }
    lines_.push_back(std::move(cached));
  }
}

// Called only with mutex_ held; the pointer stays valid because lines_ is never resized after
// construction.
CachedLine* ReadingsCache::Line(const std::string& name) {
  const auto at = std::find_if(lines_.begin(), lines_.end(),
                               [&](const CachedLine& l) { return l.name == name; });
  return at == lines_.end() ? nullptr : &*at;
}

void ReadingsCache::OnReading(const Reading& reading) {
  const std::lock_guard lock(mutex_);
  const auto at = index_.find({reading.line, reading.station, reading.param->id});
  if (at == index_.end()) return;
  CachedReading& cached = readings_[at->second];
  cached.ever = true;
  cached.status = reading.status;
  // A failed or non-numeric reading clears the number, while time keeps the last ok one.
  cached.number = reading.value ? NumberOf(*reading.value) : std::nullopt;
  if (reading.status == ReadingStatus::Ok) cached.time = reading.time;
}

void ReadingsCache::OnAvailability(const std::string& line, uint8_t station, bool online) {
  const std::lock_guard lock(mutex_);
  if (CachedLine* cached = Line(line)) {
    // Only configured stations are tracked; an unknown one is not added.
    if (auto at = cached->online.find(station); at != cached->online.end()) at->second = online;
  }
  if (online) return;
  // An offline module's last values are no longer what it measures.
  for (CachedReading& reading : readings_) {
    if (reading.line == line && reading.station == station) reading.number.reset();
  }
}

void ReadingsCache::OnLineState(const std::string& line, bool up, const std::string&) {
  const std::lock_guard lock(mutex_);
  if (CachedLine* cached = Line(line)) cached->up = up;
}

void ReadingsCache::OnRequest(const std::string& line, std::string_view result,
                              int64_t round_trip_us) {
  const std::lock_guard lock(mutex_);
  CachedLine* cached = Line(line);
  if (!cached) return;
  auto at = cached->requests.find(result);
  if (at == cached->requests.end()) at = cached->requests.emplace(std::string(result), 0).first;
  ++at->second;
  const double seconds = static_cast<double>(round_trip_us) / 1e6;
  // lower_bound picks the first bound not below the time: 0.007 s lands in the 0.01 bucket,
  // exactly 0.005 s in the first; above 2 s no bucket counts it, but round_trips and the sum still
  // do.
  const auto bucket = std::lower_bound(kRoundTripBuckets.begin(), kRoundTripBuckets.end(), seconds);
  if (bucket != kRoundTripBuckets.end()) ++cached->round_trip_buckets[bucket - kRoundTripBuckets.begin()];
  ++cached->round_trips;
  cached->round_trip_sum += seconds;
}

void ReadingsCache::OnLineLoad(const std::string& line, double busy) {
  const std::lock_guard lock(mutex_);
  if (CachedLine* cached = Line(line)) cached->load = busy;
}

CacheSnapshot ReadingsCache::Snapshot() const {
  const std::lock_guard lock(mutex_);
  return {readings_, lines_};
}

}  // namespace tqm::gateway
