#pragma once
// The gateway's side of the broker, on Eclipse Paho: one client that keeps connecting (with
// a backoff, whatever the broker does), publishes at QoS 1 in the order it is given, and
// while the broker is away keeps what it is given, up to the configured bound (in a
// directory when one is configured, so it outlasts a restart); what the bound refuses is
// counted. Retained states (the gateway's status, the modules' availability, discovery) are
// remembered and published again on every connection, since a broker restarted without
// persistence has forgotten them. The last will says the gateway is offline.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "gateway/config.h"
#include "gateway/log.h"
#include "gateway/mqtt_payloads.h"

namespace mqtt {
class async_client;
}

namespace tqm::gateway {

// What arrived on a subscribed topic.
struct ArrivedMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
  // With MQTT 5, the properties its sender gave, as one text for the log ("user-property
  // operator=ana, response-topic plant/replies"); empty without them.
  std::string sender;
};
using CommandHandler = std::function<void(const ArrivedMessage&)>;

class MqttPublisher {
 public:
  // Refused (with the reason) before anything connects: a password file others may read,
  // a persistence directory that cannot be made.
  static std::variant<std::unique_ptr<MqttPublisher>, std::string> Create(
      const MqttConfig& config, const std::string& gateway_name, ILog& log);
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // What arrives on the topics of sets and gets.
  void OnCommand(CommandHandler handler);
  // Starts connecting in the background.
  void Start();
  // Says offline, hands over what it can within `wait_ms`, and disconnects.
  void Stop(int wait_ms);

  // A reading or a set's result: QoS 1, not retained, in the order given; counted as dropped
  // when the bound is reached. Handed to the client in batches, kGatherMs after the first:
  // each hand-over wakes the client's threads, which per reading would cost more CPU than
  // the reading itself.
  void Publish(const std::string& topic, const std::string& payload);
  static constexpr int kGatherMs = 100;
  // At most this many readings are in the client at once (given, not yet acknowledged); the
  // rest of the buffer waits in the gateway's own queue. Paho's client walks its whole
  // queue on every message handed to it, holding the lock its own threads and a connect
  // need: with 100 000 readings kept through a long outage, a hand-over took tens of
  // milliseconds, the connect once the broker was back waited minutes for the lock, and the
  // client's copies cost about 1.3 kB a reading.
  static constexpr uint64_t kClientWindow = 1000;
  // A state: QoS 1, retained, and published again on each connection.
  void PublishState(const std::string& topic, const std::string& payload);
  // A state that is no more: forgotten, and removed from the broker (an empty retained
  // message).
  void ClearState(const std::string& topic);

  PublishCounts Counts() const;
  bool Connected() const { return connected_; }
  const std::string& Prefix() const { return config_.prefix; }

 private:
  class Callbacks;
  MqttPublisher(const MqttConfig& config, std::string gateway_name, std::string password,
                ILog& log);
  void Supervise();
  void SendBatches();
  bool Connect();
  void OnConnected();
  void OnLost(const std::string& cause);
  void Send(const std::string& topic, const std::string& payload, bool retained);
  // Readings in the client: handed to it, not yet acknowledged by the broker.
  uint64_t InClient() const;
  void PublishStats();

  const MqttConfig config_;
  const std::string name_;
  const std::string password_;
  ILog& log_;
  const uint64_t window_;  // kClientWindow, or the whole buffer with persistence
  std::unique_ptr<mqtt::async_client> client_;
  std::unique_ptr<Callbacks> callbacks_;
  CommandHandler on_command_;

  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> queued_{0};      // given to Publish, not yet handed to the client
  std::atomic<bool> drop_noted_{false};  // the first drop since the last connection is logged

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  bool stopping_ = false;
  bool lost_ = false;
  bool connect_pending_ = false;  // a connect was under way when the client stopped
  std::map<std::string, std::string> states_;
  std::string last_failure_;
  std::thread supervisor_;

  std::mutex outbox_mutex_;  // guards what follows
  std::condition_variable outbox_wake_;
  std::deque<std::pair<std::string, std::string>> outbox_;
  bool outbox_closed_ = false;
  std::thread sender_;
};

}  // namespace tqm::gateway
