/*
 * Serves the gateway's Prometheus metrics through a prometheus-cpp Exposer. Start creates the
 * exposer at the configured address and registers a Collector. At each scrape, the Collector takes
 * one snapshot of the readings cache and builds families from it: readings and their time stamps,
 * module and line status, request counters, line load and a round-trip histogram. Four broker
 * families are added only when the broker source returns a state. The destructor connects to its
 * own listener repeatedly while the exposer shuts down, so the server's wait on the listening
 * socket ends early.
 */
#include "gateway/metrics_endpoint.h"

#include <prometheus/collectable.h>
#include <prometheus/exposer.h>
#include <prometheus/metric_family.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace tqm::gateway {
namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// A Counter type fills the counter value and any other type fills the gauge; histograms are built
// directly in Collect instead.
ClientMetric Sample(std::vector<ClientMetric::Label> labels, MetricType type, double value) {
  ClientMetric metric;
  metric.label = std::move(labels);
  if (type == MetricType::Counter) {
    metric.counter.value = value;
  } else {
    metric.gauge.value = value;
  }
  return metric;
}

// The family starts with no samples; Collect appends them.
MetricFamily Family(std::string name, std::string help, MetricType type) {
  MetricFamily family;
  family.name = std::move(name);
  family.help = std::move(help);
  family.type = type;
  return family;
}

// Connects to the listener at `host`:`port` (a wildcard address through loopback) and
// leaves at once.
void WakeListener(const std::string& host, int port) {
  // A colon in the host picks IPv6; otherwise IPv4 is used.
  const bool v6 = host.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // When no socket can be made, this attempt is skipped; the destructor's loop tries again after
  // 20 ms.
  if (fd < 0) return;
  if (v6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    // The wildcard, or any host that is not a numeric address, is reached through loopback.
    if (host == "::" || ::inet_pton(AF_INET6, host.c_str(), &address.sin6_addr) != 1) {
      address.sin6_addr = in6addr_loopback;
    }
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (host == "0.0.0.0" || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::close(fd);
}

}  // namespace

class MetricsEndpoint::Collector : public prometheus::Collectable {
 public:
  explicit Collector(MetricsSources sources) : sources_(std::move(sources)) {}

  std::vector<MetricFamily> Collect() const override {
    // A single snapshot per scrape means every family describes the same state of the cache.
    const CacheSnapshot cache = sources_.cache();
    auto reading = Family("tqm26_reading", "Last value of each numeric parameter polled",
                          MetricType::Gauge);
    auto stamp = Family("tqm26_reading_timestamp_seconds",
                        "When the last good reading of the parameter was taken", MetricType::Gauge);
    for (const CachedReading& r : cache.readings) {
      const std::string station = std::to_string(r.station);
      // A reading with no number gives no value sample but can still give a time stamp sample.
      if (r.number) {
        reading.metric.push_back(Sample({{"line", r.line},
                                         {"station", station},
                                         {"parameter", std::string(r.param->id)},
                                         {"unit", std::string(r.param->unit)}},
                                        MetricType::Gauge, *r.number));
      }
      // The time stamp is written only for a reading taken at least once with a nonzero time, as
      // seconds since the clock's epoch, as a double.
      if (r.ever && r.time.time_since_epoch().count() != 0) {
        const double seconds =
            std::chrono::duration<double>(r.time.time_since_epoch()).count();
        stamp.metric.push_back(Sample(
            {{"line", r.line}, {"station", station}, {"parameter", std::string(r.param->id)}},
            MetricType::Gauge, seconds));
      }
    }
    auto module_up = Family("tqm26_module_up", "1 while the module answers", MetricType::Gauge);
    auto online = Family("tqm26_modules_online", "Modules of the line that answer",
                         MetricType::Gauge);
    auto line_up = Family("tqm26_line_up", "1 while the line's port is open", MetricType::Gauge);
    auto requests = Family("tqm26_requests_total", "Requests on the line by result",
                           MetricType::Counter);
    auto load = Family("tqm26_line_load_ratio",
                       "Share of the last 5 s the line was busy with requests", MetricType::Gauge);
    auto round_trip = Family("tqm26_round_trip_seconds",
                             "Time from a request to its reply (or timeout)",
                             MetricType::Histogram);
    for (const CachedLine& line : cache.lines) {
      int count = 0;
      // Each station gives a 0 or 1 sample and adds to the line's count: an online map of {1: up,
      // 2: down, 3: up} gives samples 1, 0, 1 and tqm26_modules_online 2.
      for (const auto& [station, up] : line.online) {
        module_up.metric.push_back(Sample({{"line", line.name}, {"station", std::to_string(station)}},
                                          MetricType::Gauge, up ? 1 : 0));
        count += up ? 1 : 0;
      }
      online.metric.push_back(Sample({{"line", line.name}}, MetricType::Gauge, count));
      line_up.metric.push_back(Sample({{"line", line.name}}, MetricType::Gauge, line.up ? 1 : 0));
      // Each result key in the line's map becomes its own counter sample, labelled by that result.
      for (const auto& [result, n] : line.requests) {
        requests.metric.push_back(Sample({{"line", line.name}, {"result", result}},
                                         MetricType::Counter, static_cast<double>(n)));
      }
      load.metric.push_back(Sample({{"line", line.name}}, MetricType::Gauge, line.load));
      ClientMetric histogram;
      histogram.label = {{"line", line.name}};
      histogram.histogram.sample_count = line.round_trips;
      histogram.histogram.sample_sum = line.round_trip_sum;
      // Prometheus buckets are cumulative, so the per-bucket counts are summed as they go: counts
      // 3, 5, 0 give buckets 3, 8, 8. round_trip_buckets is indexed by the same i as
      // kRoundTripBuckets.
      uint64_t cumulative = 0;
      for (std::size_t i = 0; i < kRoundTripBuckets.size(); ++i) {
        cumulative += line.round_trip_buckets[i];
        histogram.histogram.bucket.push_back({cumulative, kRoundTripBuckets[i]});
      }
      // The +Inf bucket takes the total number of round trips, so round trips above the last bound
      // still count.
      histogram.histogram.bucket.push_back(
          {line.round_trips, std::numeric_limits<double>::infinity()});
      round_trip.metric.push_back(histogram);
    }
    std::vector<MetricFamily> families = {reading, stamp, module_up, online, line_up,
                                          requests, load, round_trip};
    // Broker families carry no labels and are left out entirely when the source returns nothing.
    if (const auto broker = sources_.broker()) {
      auto connected = Family("tqm26_mqtt_connected", "1 while connected to the broker",
                              MetricType::Gauge);
      connected.metric.push_back(Sample({}, MetricType::Gauge, broker->connected ? 1 : 0));
      auto buffered = Family("tqm26_mqtt_buffered",
                             "Messages handed to the broker client and not yet acknowledged",
                             MetricType::Gauge);
      buffered.metric.push_back(
          Sample({}, MetricType::Gauge, static_cast<double>(broker->counts.buffered)));
      auto published = Family("tqm26_mqtt_published_total", "Messages handed to the broker client",
                              MetricType::Counter);
      published.metric.push_back(
          Sample({}, MetricType::Counter, static_cast<double>(broker->counts.published)));
      auto dropped = Family("tqm26_mqtt_dropped_total",
                            "Readings dropped because the buffer for the broker was full",
                            MetricType::Counter);
      dropped.metric.push_back(
          Sample({}, MetricType::Counter, static_cast<double>(broker->counts.dropped)));
      families.insert(families.end(), {connected, buffered, published, dropped});
    }
    return families;
  }

 private:
  MetricsSources sources_;
};

std::variant<std::unique_ptr<MetricsEndpoint>, std::string> MetricsEndpoint::Start(
    const ListenAddress& address, MetricsSources sources) {
  // The constructor is private, so make_unique cannot reach it and plain new is used.
  std::unique_ptr<MetricsEndpoint> endpoint(new MetricsEndpoint());
  try {
    endpoint->exposer_ = std::make_unique<prometheus::Exposer>(address.Text(), 2);
  } catch (const std::exception& e) {
    return "the metrics endpoint cannot listen at " + address.Text() + ": " + e.what();
  }
  // The host is kept for the wake connections in the destructor.
  endpoint->host_ = address.host;
  endpoint->collector_ = std::make_shared<Collector>(std::move(sources));
  endpoint->exposer_->RegisterCollectable(endpoint->collector_);
  return endpoint;
}

MetricsEndpoint::~MetricsEndpoint() {
  // A Start that failed leaves exposer_ empty, and its endpoint ends here with nothing to wake.
  if (!exposer_) return;
  // The HTTP server notices that it is told to stop only when its wait on the listening
  // socket ends, up to 2 s later; a connection of our own ends that wait at once.
  const int port = Port();
  std::atomic<bool> stopped{false};
  // The thread connects every 20 ms for as long as the exposer's reset is under way; it captures
  // stopped by reference, so it must be joined before the destructor returns.
  std::thread wake([&] {
    while (!stopped) {
      WakeListener(host_, port);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  exposer_.reset();
  stopped = true;
  wake.join();
}

int MetricsEndpoint::Port() const {
  // Returns 0 when the exposer reports no listening port, otherwise the first one.
  const auto ports = exposer_->GetListeningPorts();
  return ports.empty() ? 0 : ports.front();
}

}  // namespace tqm::gateway
