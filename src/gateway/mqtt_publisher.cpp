#include "gateway/mqtt_publisher.h"

#include <mqtt/async_client.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "gateway/config_values.h"
#include "gateway/password_file.h"
#include "gateway/tls_probe.h"

namespace tqm::gateway {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstRetry = 1s;
constexpr auto kLastRetry = 8s;
constexpr auto kStatsEvery = 10s;
constexpr int kConnectTimeoutS = 10;
constexpr int kKeepAliveS = 20;
// Short, so that a stop that comes meanwhile still ends within its 2 s.
constexpr int kTlsProbeMs = 1000;

std::string ClientId(const MqttConfig& config, const std::string& name) {
  return config.client_id.empty() ? "tqm26-gateway-" + name : config.client_id;
}

// What an MQTT 5 sender said of itself and of where an answer goes, for the write log:
// user properties, the response topic, correlation data and the content type. Each value is
// cut to a length a log line can carry; the log makes any control character visible.
std::string SenderText(const mqtt::properties& props) {
  constexpr std::size_t kMaxValue = 64;
  const auto cut = [](std::string text) {
    if (text.size() > kMaxValue) text = text.substr(0, kMaxValue) + "...";
    return text;
  };
  std::string text;
  const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  try {
    for (std::size_t i = 0; i < props.count(mqtt::property::USER_PROPERTY); ++i) {
      const auto [key, value] =
          mqtt::get<mqtt::string_pair>(props, mqtt::property::USER_PROPERTY, i);
      add("user-property " + cut(key) + "=" + cut(value));
    }
    if (props.contains(mqtt::property::RESPONSE_TOPIC)) {
      add("response-topic " + cut(mqtt::get<std::string>(props, mqtt::property::RESPONSE_TOPIC)));
    }
    if (props.contains(mqtt::property::CORRELATION_DATA)) {
      add("correlation-data " +
          cut(mqtt::get<std::string>(props, mqtt::property::CORRELATION_DATA)));
    }
    if (props.contains(mqtt::property::CONTENT_TYPE)) {
      add("content-type " + cut(mqtt::get<std::string>(props, mqtt::property::CONTENT_TYPE)));
    }
  } catch (const std::exception&) {
    add("properties that cannot be read");
  }
  return text;
}

}  // namespace

class MqttPublisher::Callbacks : public mqtt::callback {
 public:
  explicit Callbacks(MqttPublisher& publisher) : p_(publisher) {}
  void connected(const std::string&) override { p_.OnConnected(); }
  void connection_lost(const std::string& cause) override { p_.OnLost(cause); }
  void message_arrived(mqtt::const_message_ptr message) override {
    if (!p_.on_command_) return;
    p_.on_command_(ArrivedMessage{message->get_topic(), message->to_string(),
                                  message->is_retained(),
                                  p_.config_.mqtt5 ? SenderText(message->get_properties()) : ""});
  }
  void delivery_complete(mqtt::delivery_token_ptr) override {
    ++p_.delivered_;
    p_.outbox_wake_.notify_one();  // room in the client's window
  }

 private:
  MqttPublisher& p_;
};

std::variant<std::unique_ptr<MqttPublisher>, std::string> MqttPublisher::Create(
    const MqttConfig& config, const std::string& gateway_name, ILog& log) {
  std::string password;
  if (!config.password_file.empty()) {
    auto read = ReadPasswordFile(config.password_file);
    if (auto* refusal = std::get_if<PasswordRefusal>(&read)) return refusal->text;
    password = std::get<std::string>(read);
  }
  if (!config.persistence.empty()) {
    struct stat info {};
    if (::stat(config.persistence.c_str(), &info) != 0 &&
        ::mkdir(config.persistence.c_str(), 0700) != 0) {
      return "persistence directory " + config.persistence +
             " cannot be made: " + std::strerror(errno);
    }
  }
  try {
    return std::unique_ptr<MqttPublisher>(
        new MqttPublisher(config, gateway_name, std::move(password), log));
  } catch (const mqtt::exception& e) {
    return "the MQTT client cannot be made for " + config.broker + ": " + e.what();
  }
}

MqttPublisher::MqttPublisher(const MqttConfig& config, std::string gateway_name,
                             std::string password, ILog& log)
    : config_(config),
      name_(std::move(gateway_name)),
      password_(std::move(password)),
      log_(log),
      // With a persistence directory the client keeps the whole buffer, so that it survives
      // a restart; without one, readings beyond the window wait in the gateway's own queue.
      window_(config.persistence.empty()
                  ? std::min<uint64_t>(kClientWindow, static_cast<uint64_t>(config.buffer))
                  : static_cast<uint64_t>(config.buffer)) {
  mqtt::create_options create(config_.mqtt5 ? MQTTVERSION_5 : MQTTVERSION_3_1_1);
  // Readings given while the broker is away (before the first connection too) are kept, in
  // order, up to the bound; the newest are refused beyond it, which Publish counts.
  create.set_send_while_disconnected(true, true);
  create.set_max_buffered_messages(config_.buffer);
  create.set_delete_oldest_messages(false);
  create.set_restore_messages(true);
  const std::string id = ClientId(config_, name_);
  if (config_.persistence.empty()) {
    client_ = std::make_unique<mqtt::async_client>(config_.broker, id, create, nullptr);
  } else {
    client_ = std::make_unique<mqtt::async_client>(config_.broker, id, create, config_.persistence);
  }
  callbacks_ = std::make_unique<Callbacks>(*this);
  client_->set_callback(*callbacks_);
  states_[GatewayStatusTopic(config_.prefix, name_)] = "online";
}

MqttPublisher::~MqttPublisher() {
  Stop(0);
}

void MqttPublisher::OnCommand(CommandHandler handler) {
  on_command_ = std::move(handler);
}

void MqttPublisher::Start() {
  supervisor_ = std::thread([this] { Supervise(); });
  sender_ = std::thread([this] { SendBatches(); });
}

uint64_t MqttPublisher::InClient() const {
  const uint64_t published = published_;
  const uint64_t delivered = delivered_;
  return published > delivered ? published - delivered : 0;
}

void MqttPublisher::SendBatches() {
  std::unique_lock lock(outbox_mutex_);
  while (true) {
    outbox_wake_.wait(lock, [this] { return outbox_closed_ || !outbox_.empty(); });
    // What comes within the gathering time goes with it.
    outbox_wake_.wait_for(lock, std::chrono::milliseconds(kGatherMs),
                          [this] { return outbox_closed_; });
    while (!outbox_.empty()) {
      // The client takes readings only while it holds fewer than its window; the rest wait
      // here, in order, until the broker has taken some.
      if (!outbox_closed_ && InClient() >= window_) {
        outbox_wake_.wait_for(lock, std::chrono::milliseconds(kGatherMs));
        continue;
      }
      // Stopping with the broker away: what the client would take is lost either way (it
      // keeps nothing without a persistence directory), and handing it over would only
      // delay the stop. It stays counted as not taken.
      if (outbox_closed_ && !connected_ && config_.persistence.empty()) return;
      const uint64_t room = window_ > InClient() ? window_ - InClient() : 0;
      std::deque<std::pair<std::string, std::string>> batch;
      while (!outbox_.empty() && (outbox_closed_ || batch.size() < room)) {
        batch.push_back(std::move(outbox_.front()));
        outbox_.pop_front();
      }
      lock.unlock();
      for (const auto& [topic, payload] : batch) {
        Send(topic, payload, false);
        --queued_;
      }
      lock.lock();
    }
    if (outbox_closed_) return;
  }
}

void MqttPublisher::Supervise() {
  auto retry = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetry);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!connected_) {
      lock.unlock();
      const bool ok = Connect();
      lock.lock();
      if (!ok) {
        wake_.wait_for(lock, retry, [this] { return stopping_; });
        retry =
            std::min(retry * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLastRetry));
        continue;
      }
      retry = kFirstRetry;
    }
    wake_.wait_for(lock, kStatsEvery, [this] { return stopping_ || lost_; });
    if (lost_) {
      lost_ = false;
      // The client finishes the broken connection on its own threads first; a connect
      // asked for meanwhile is refused (or worse), so the first attempt waits a while.
      wake_.wait_for(lock, retry, [this] { return stopping_; });
      continue;
    }
    if (!stopping_ && connected_) {
      lock.unlock();
      PublishStats();
      lock.lock();
    }
  }
}

bool MqttPublisher::Connect() {
  mqtt::connect_options options;
  // A session the broker keeps: what was sent and not yet acknowledged when the connection
  // broke is sent again on the next one, before anything newer.
  options.set_clean_session(false);
  if (config_.mqtt5) {
    // MQTT 5 ends a session when the connection does unless it is given a lifetime; the
    // gateway's lasts as 3.1.1's does.
    options.set_mqtt_version(MQTTVERSION_5);
    options.set_clean_start(false);
    options.set_properties(mqtt::properties{
        {mqtt::property::SESSION_EXPIRY_INTERVAL, std::numeric_limits<int32_t>::max()}});
  }
  options.set_keep_alive_interval(kKeepAliveS);
  options.set_connect_timeout(kConnectTimeoutS);
  options.set_automatic_reconnect(false);
  options.set_will(mqtt::will_options(GatewayStatusTopic(config_.prefix, name_),
                                      std::string("offline"), 1, true));
  if (!config_.username.empty()) {
    options.set_user_name(config_.username);
    if (!password_.empty()) options.set_password(password_);
  }
  if (IsTlsBroker(config_.broker)) {
    // No error handler: the client calls it through a context pointing into a copy of
    // these options that is gone by then. TlsFailure says why instead.
    mqtt::ssl_options ssl;
    if (!config_.ca_file.empty()) ssl.set_trust_store(config_.ca_file);
    ssl.set_enable_server_cert_auth(config_.verify_certificate);
    ssl.set_verify(config_.verify_certificate);
    options.set_ssl(ssl);
  }
  std::string failure;
  try {
    mqtt::token_ptr token = client_->connect(options);
    while (!token->wait_for(200ms)) {
      const std::lock_guard lock(mutex_);
      if (stopping_) {
        connect_pending_ = true;
        return false;
      }
    }
    return true;
  } catch (const mqtt::exception& e) {
    // The client still finishing a connection or its end: not a failure to report.
    if (e.get_return_code() == MQTTASYNC_COMMAND_IGNORED) return false;
    failure = e.what();
  }
  // The client says only that its TLS connect failed: the same handshake made apart says why.
  if (auto target = TlsTargetOf(config_.broker)) {
    target->ca_file = config_.ca_file;
    target->verify = config_.verify_certificate;
    if (const auto why = TlsFailure(*target, kTlsProbeMs)) failure += " (TLS: " + *why + ")";
  }
  const std::lock_guard lock(mutex_);
  if (failure != last_failure_) {
    log_.Warning("broker " + config_.broker + ": cannot connect: " + failure +
                 "; readings are kept (up to " + std::to_string(config_.buffer) +
                 ") and sent when it answers");
    last_failure_ = failure;
  }
  return false;
}

void MqttPublisher::OnConnected() {
  std::map<std::string, std::string> states;
  {
    const std::lock_guard lock(mutex_);
    last_failure_.clear();
    states = states_;
  }
  connected_ = true;
  drop_noted_ = false;
  log_.Notice("connected to the broker " + config_.broker + " as " + ClientId(config_, name_));
  for (const std::string& filter :
       {SetTopicFilter(config_.prefix), GetTopicFilter(config_.prefix)}) {
    try {
      client_->subscribe(filter, 1);
    } catch (const mqtt::exception& e) {
      log_.Error("cannot subscribe to " + filter + ": " + e.what());
    }
  }
  for (const auto& [topic, payload] : states) Send(topic, payload, true);
  PublishStats();
}

void MqttPublisher::OnLost(const std::string& cause) {
  connected_ = false;
  log_.Warning("lost the broker " + config_.broker + (cause.empty() ? "" : ": " + cause) +
               "; readings are kept (up to " + std::to_string(config_.buffer) +
               ") and sent when it is back");
  const std::lock_guard lock(mutex_);
  lost_ = true;
  wake_.notify_all();
}

void MqttPublisher::Send(const std::string& topic, const std::string& payload, bool retained) {
  ++published_;
  try {
    client_->publish(topic, payload.data(), payload.size(), 1, retained);
  } catch (const mqtt::exception& e) {
    --published_;
    ++dropped_;
    if (!drop_noted_.exchange(true) || e.get_return_code() != MQTTASYNC_MAX_BUFFERED_MESSAGES) {
      log_.Warning("a message for the broker was dropped: " + std::string(e.what()));
    }
  }
}

void MqttPublisher::Publish(const std::string& topic, const std::string& payload) {
  const PublishCounts counts = Counts();
  if (counts.buffered >= static_cast<uint64_t>(config_.buffer)) {
    ++dropped_;
    if (!drop_noted_.exchange(true)) {
      log_.Warning("the buffer for the broker is full (" + std::to_string(config_.buffer) +
                   " messages): newer readings are dropped, and counted, until it takes them");
    }
    return;
  }
  const std::lock_guard lock(outbox_mutex_);
  if (outbox_closed_) {
    ++dropped_;
    return;
  }
  outbox_.emplace_back(topic, payload);
  ++queued_;
  if (outbox_.size() == 1) outbox_wake_.notify_one();
}

void MqttPublisher::PublishState(const std::string& topic, const std::string& payload) {
  {
    const std::lock_guard lock(mutex_);
    states_[topic] = payload;
  }
  Send(topic, payload, true);
}

void MqttPublisher::ClearState(const std::string& topic) {
  {
    const std::lock_guard lock(mutex_);
    states_.erase(topic);
  }
  Send(topic, std::string(), true);
}

PublishCounts MqttPublisher::Counts() const {
  PublishCounts counts;
  counts.published = published_;
  counts.delivered = delivered_;
  counts.dropped = dropped_;
  counts.buffered =
      (counts.published > counts.delivered ? counts.published - counts.delivered : 0) + queued_;
  return counts;
}

void MqttPublisher::PublishStats() {
  Send(GatewayStatsTopic(config_.prefix, name_),
       StatsPayload(Counts(), UtcTimestamp(std::chrono::system_clock::now())), true);
}

void MqttPublisher::Stop(int wait_ms) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ && !supervisor_.joinable()) return;
    stopping_ = true;
    wake_.notify_all();
  }
  if (supervisor_.joinable()) supervisor_.join();
  {
    // What is waiting to be handed over goes to the client now.
    const std::lock_guard lock(outbox_mutex_);
    outbox_closed_ = true;
    outbox_wake_.notify_all();
  }
  if (sender_.joinable()) sender_.join();
  if (!client_) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  try {
    if (client_->is_connected()) {
      // What the broker has not acknowledged yet gets the time there is; the client's own
      // disconnect would wait for it without saying when it is done.
      while (Counts().buffered > 0 && client_->is_connected() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      const std::string status = GatewayStatusTopic(config_.prefix, name_);
      client_->publish(status, "offline", 7, 1, true)->wait_until(deadline);
      client_->disconnect(0)->wait_for(200ms);
    }
  } catch (const mqtt::exception& e) {
    // A broker that went away meanwhile is no news at this point.
    if (e.get_return_code() != MQTTASYNC_DISCONNECTED) {
      log_.Warning("disconnecting from the broker: " + std::string(e.what()));
    }
  }
  const PublishCounts counts = Counts();
  if (counts.buffered > 0) {
    log_.Warning(std::to_string(counts.buffered) + " readings were not taken by the broker" +
                 (config_.persistence.empty()
                      ? " and are lost"
                      : "; they are kept in " + config_.persistence + " for the next start"));
  }
  if (counts.buffered > 0 || connect_pending_) {
    // Paho's client, destroyed with work still queued, calls that work's failure handlers
    // into itself while it is being destroyed and crashes (Paho C++ 1.2). What it holds is
    // in its persistence directory or lost either way; the process is ending or moving to
    // another broker, so the client is left as it is.
    (void)client_.release();
  }
}

}  // namespace tqm::gateway
