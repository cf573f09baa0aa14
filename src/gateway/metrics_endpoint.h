#pragma once
// The Prometheus endpoint (prometheus-cpp's pull exposer): /metrics drawn from the readings
// cache and the broker client's counts at each scrape, never from a line.
//
//   tqm26_reading{line,station,parameter,unit}        last value of each numeric parameter
//   tqm26_reading_timestamp_seconds{line,station,parameter}
//   tqm26_module_up{line,station}  tqm26_modules_online{line}  tqm26_line_up{line}
//   tqm26_requests_total{line,result}  tqm26_round_trip_seconds{line} (histogram)
//   tqm26_line_load_ratio{line}
//   tqm26_mqtt_connected  tqm26_mqtt_buffered  tqm26_mqtt_published_total
//   tqm26_mqtt_dropped_total

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gateway/config.h"
#include "gateway/mqtt_payloads.h"
#include "gateway/readings_cache.h"

namespace prometheus {
class Exposer;
}

namespace tqm::gateway {

struct BrokerState {
  bool connected = false;
  PublishCounts counts;
};

struct MetricsSources {
  std::function<CacheSnapshot()> cache;
  std::function<std::optional<BrokerState>()> broker;  // none without a broker
};

class MetricsEndpoint {
 public:
  // Listens at `address`; refused with the reason when it cannot (a port in use).
  static std::variant<std::unique_ptr<MetricsEndpoint>, std::string> Start(
      const ListenAddress& address, MetricsSources sources);
  ~MetricsEndpoint();
  int Port() const;

 private:
  class Collector;
  MetricsEndpoint() = default;
  std::string host_;
  // The exposer goes first: no scrape runs once the collector is gone.
  std::shared_ptr<Collector> collector_;
  std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace tqm::gateway
