#pragma once
// The running gateway: a worker per line, the readings cache, the broker client, the
// metrics endpoint, the shared lines' listeners and the Modbus TCP doors, put together from one configuration,
// replaced by another on reload, stopped within a deadline. Readings fan out from the lines
// to the cache and the broker; sets and gets come in from the broker, are judged, and go to
// their line's queue.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/config.h"
#include "gateway/line_worker.h"
#include "gateway/log.h"
#include "gateway/metrics_endpoint.h"
#include "gateway/modbus_listener.h"
#include "gateway/mqtt_publisher.h"
#include "gateway/polled_registers.h"
#include "gateway/readings_cache.h"
#include "gateway/share_listener.h"

namespace tqm::gateway {

class Gateway : public IGatewayEvents {
 public:
  explicit Gateway(ILog& log, LineOpener opener = {});
  ~Gateway() override;

  // Starts everything `config` names; a door that cannot open (a port in use, a password
  // file others may read) is the reason, and nothing is left running.
  std::optional<std::string> Start(const GatewayConfig& config);
  // Puts `config` in the place of the running one; the broker connection (and with it what
  // it holds for the broker) and the metrics endpoint are kept where their sections did not
  // change. When the new one cannot start, the old one runs again and the reason is given.
  std::optional<std::string> Reload(const GatewayConfig& config);
  // Stops the lines, hands the broker what it can and closes every door, all within
  // `budget_ms`. False when a line's thread did not end in time (the caller then leaves
  // without waiting for it).
  bool Stop(int budget_ms);

  // "3 lines, 8 of 9 modules online, broker connected", for the service manager.
  std::string Summary() const;

  // IGatewayEvents: from the lines' threads.
  void OnReading(const Reading& reading) override;
  void OnAvailability(const std::string& line, uint8_t station, bool online) override;
  void OnLineState(const std::string& line, bool up, const std::string& reason) override;
  void OnRequest(const std::string& line, std::string_view result, int64_t round_trip_us) override;
  void OnLineLoad(const std::string& line, double busy) override;

 private:
  std::optional<std::string> StartParts(const GatewayConfig& config, bool keep_broker,
                                        bool keep_metrics);
  // Ends the listeners and the lines' threads, waiting up to `budget_ms`; false (the
  // workers kept) when a thread did not end.
  bool StopLines(int budget_ms);
  void AbandonLines();
  // Longer than a network port's connect and settle (master/net_line.h).
  static constexpr int kReloadWaitMs = 8000;
  // A set or a get from the broker: judged, then queued on its line or refused.
  void OnCommandMessage(MqttPublisher& mqtt, const ArrivedMessage& message);
  void OnSet(MqttPublisher& mqtt, const ArrivedMessage& message, const ModuleTopic& target);
  void OnGet(MqttPublisher& mqtt, const ArrivedMessage& message, const ModuleTopic& target);
  // Holds mutex_ for a set or a get; none (and `refuse` told why) while the gateway stops or
  // reloads, or does not poll.
  std::optional<std::unique_lock<std::mutex>> LockForCommand(
      const std::function<void(const std::string&)>& refuse);
  std::vector<std::string> StateTopics(const GatewayConfig& config) const;

  ILog& log_;
  LineOpener opener_;
  // Start, Reload, Stop and sets one at a time: the configuration and the lines.
  std::mutex mutex_;
  std::atomic<bool> closing_{false};  // a stop or reload holds mutex_; sets arriving are refused
  GatewayConfig config_;
  // The cache and the broker client are swapped under parts_mutex_ alone, which a scrape
  // takes: a scrape never waits for a reload, and a reload may end the endpoint it runs on.
  mutable std::mutex parts_mutex_;
  std::unique_ptr<ReadingsCache> cache_;
  std::unique_ptr<MqttPublisher> mqtt_;
  std::unique_ptr<MetricsEndpoint> metrics_;
  // Lines on local devices share one thread (fibers of lines_host_); a network port's
  // connect may hold its line for seconds, so it keeps a thread of its own.
  std::unique_ptr<FiberHost> lines_host_;
  std::vector<std::unique_ptr<LineWorker>> workers_;
  std::vector<std::unique_ptr<ShareListener>> listeners_;
  std::vector<std::unique_ptr<ModbusTcpListener>> doors_;
  // The polled words of the lines whose Modbus TCP door answers from them, under
  // parts_mutex_; a door holds its own share, so it outlives a swap.
  std::vector<std::shared_ptr<PolledRegisters>> polled_;
  bool running_ = false;
};

}  // namespace tqm::gateway
