/*
 * Builds the gateway's running parts from one configuration and takes them down again. Start and
 * Reload both go through StartParts, which makes a fresh readings cache, replaces or keeps the
 * broker client and metrics endpoint, then makes a LineWorker per configured line, the share
 * listeners and Modbus TCP doors, and starts the workers and the fiber host last. Shutdown goes
 * through StopLines, and AbandonLines when a worker's thread outlives the budget. Broker sets and
 * gets are judged against config_ under mutex_ and queued on their line, with the outcome
 * published to the topic plus "/result".
 */
#include "gateway/gateway.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "gateway/ha_discovery.h"
#include "gateway/set_request.h"
#include "master/open_line.h"
#include "platform/english_texts.h"
#include "serial/net_address.h"

namespace tqm::gateway {
namespace {

// Wall-clock UTC stamp put into the set and get result payloads.
std::string Now() {
  return UtcTimestamp(std::chrono::system_clock::now());
}

// Steady-clock milliseconds since `since`, cut to int; only Stop's budget and debug timings use
// it.
int Elapsed(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - since)
                              .count());
}

}  // namespace

Gateway::Gateway(ILog& log, LineOpener opener) : log_(log), opener_(std::move(opener)) {
  // A caller may pass its own opener; an empty one is replaced by the real port opener with
  // English texts.
  if (!opener_) {
    opener_ = [](const std::string& port, const master::LinkSettings& link) {
      return master::OpenLine(port, link, EnglishTexts());
    };
  }
}

Gateway::~Gateway() {
  // Stop returns true at once when nothing runs, so this is cheap after an explicit Stop.
  Stop(2000);
}

std::optional<std::string> Gateway::Start(const GatewayConfig& config) {
  const std::lock_guard lock(mutex_);
  // Stored before starting, so a later Reload can compare sections with it and fall back to it.
  config_ = config;
  auto failure = StartParts(config_, false, false);
  // After a failed start running_ stays false, so Reload refuses and every broker command is
  // refused as not polling.
  running_ = !failure;
  return failure;
}

std::optional<std::string> Gateway::StartParts(const GatewayConfig& config, bool keep_broker,
                                               bool keep_metrics) {
  {
    const std::lock_guard parts(parts_mutex_);
    // Each StartParts makes a fresh cache; it is swapped under parts_mutex_ because scrapes read
    // it through that lock.
    cache_ = std::make_unique<ReadingsCache>(config);
  }
  if (!keep_broker) {
    std::unique_ptr<MqttPublisher> old;
    {
      const std::lock_guard parts(parts_mutex_);
      // The old client is moved out under the lock but stopped outside it, so a scrape waiting on
      // parts_mutex_ is not held for up to 1 s.
      old = std::move(mqtt_);
    }
    if (old) old->Stop(1000);
    old.reset();
    if (config.mqtt) {
      auto made = MqttPublisher::Create(*config.mqtt, config.name, log_);
      // A broker client that cannot be made returns before any line is made, with mqtt_ left
      // empty.
      if (auto* failure = std::get_if<std::string>(&made)) return *failure;
      auto fresh = std::move(std::get<std::unique_ptr<MqttPublisher>>(made));
      MqttPublisher* self = fresh.get();
      // The callback holds the client it is set on, not mqtt_, so a command is answered through
      // the client it came in on.
      fresh->OnCommand(
          [this, self](const ArrivedMessage& message) { OnCommandMessage(*self, message); });
      fresh->Start();
      const std::lock_guard parts(parts_mutex_);
      mqtt_ = std::move(fresh);
    }
  }
  if (!keep_metrics) {
    // The old endpoint is ended before a new one is started.
    metrics_.reset();
    if (config.metrics.listen) {
      MetricsSources sources;
      // The sources read cache_ and mqtt_ at each scrape, so they follow later swaps of either.
      sources.cache = [this] {
        const std::lock_guard parts(parts_mutex_);
        return cache_ ? cache_->Snapshot() : CacheSnapshot{};
      };
      sources.broker = [this]() -> std::optional<BrokerState> {
        const std::lock_guard parts(parts_mutex_);
        if (!mqtt_) return std::nullopt;
        return BrokerState{mqtt_->Connected(), mqtt_->Counts()};
      };
      auto started = MetricsEndpoint::Start(*config.metrics.listen, std::move(sources));
      if (auto* failure = std::get_if<std::string>(&started)) return *failure;
      metrics_ = std::move(std::get<std::unique_ptr<MetricsEndpoint>>(started));
      log_.Notice("metrics at http://" + config.metrics.listen->Text() + "/metrics");
    }
  }
  // Discovery configs are published again on every StartParts, whether the client is new or kept.
  if (mqtt_ && config.mqtt->ha_discovery) {
    for (const RetainedMessage& m : DiscoveryMessages(config, config.name)) {
      mqtt_->PublishState(m.topic, m.payload);
    }
  }
  lines_host_ = std::make_unique<FiberHost>();
  for (const LineConfig& line : config.lines) {
    // A null host gives the worker a thread of its own.
    FiberHost* host = HasNetScheme(line.port) ? nullptr : lines_host_.get();
    workers_.push_back(std::make_unique<LineWorker>(line, opener_, *this, log_, host));
  }
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    if (!config.lines[i].share) continue;
    // workers_[i] matches config.lines[i] because the workers were pushed in the lines' order.
    LineWorker* worker = workers_[i].get();
    auto started = ShareListener::Start(
        config.lines[i], [worker](LineRequest r) { return worker->Submit(std::move(r)); }, log_);
    if (auto* failure = std::get_if<std::string>(&started)) {
      // Nothing made for the lines has been started yet, so it is dropped whole; cache, broker
      // client and endpoint stay.
      listeners_.clear();
      workers_.clear();
      lines_host_.reset();
      return *failure;
    }
    listeners_.push_back(std::move(std::get<std::unique_ptr<ShareListener>>(started)));
  }
  std::vector<std::shared_ptr<PolledRegisters>> polled;
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    const LineConfig& line = config.lines[i];
    if (!line.modbus_tcp) continue;
    CachedWord cached;
    // With the cache on, the door answers from this line's polled words, which OnReading fills
    // through polled_; otherwise `cached` stays empty.
    if (line.modbus_tcp_cache) {
      auto words = std::make_shared<PolledRegisters>(line);
      polled.push_back(words);
      cached = [words](uint8_t station, uint16_t reg) { return words->Fresh(station, reg); };
    }
    LineWorker* worker = workers_[i].get();
    auto started = ModbusTcpListener::Start(
        line, [worker](LineRequest r) { return worker->Submit(std::move(r)); }, std::move(cached),
        log_);
    if (auto* failure = std::get_if<std::string>(&started)) {
      doors_.clear();
      listeners_.clear();
      workers_.clear();
      lines_host_.reset();
      return *failure;
    }
    doors_.push_back(std::move(std::get<std::unique_ptr<ModbusTcpListener>>(started)));
  }
  {
    const std::lock_guard parts(parts_mutex_);
    // Put in place only once every door has opened; a door keeps its own share, so dropping an old
    // vector here leaves its words alive.
    polled_ = std::move(polled);
  }
  // Nothing polls until every listener and door has opened; the host thread that runs the local
  // lines' fibers is started last.
  for (auto& worker : workers_) worker->Start();
  lines_host_->Start();
  return std::nullopt;
}

bool Gateway::StopLines(int budget_ms) {
  // Listeners and doors close first, so no new request reaches a worker being stopped.
  listeners_.clear();
  doors_.clear();
  // Every worker is told to stop before any is waited for, so they wind down together.
  for (auto& worker : workers_) worker->RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  bool all_ended = true;
  for (auto& worker : workers_) {
    // One deadline for all: with a 800 ms budget, a first worker that takes 700 ms leaves the rest
    // 100 ms.
    while (!worker->Finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (worker->Finished()) {
      worker->Join();
    } else {
      all_ended = false;
      log_.Warning(worker->Name() + ": its line did not let go in time");
    }
  }
  if (all_ended) {
    // Only when every worker ended are the host joined and both destroyed; otherwise they are kept
    // for AbandonLines.
    if (lines_host_) lines_host_->Join();
    workers_.clear();
    lines_host_.reset();
  }
  return all_ended;
}

void Gateway::AbandonLines() {
  // A worker still in a line's wait (a network port that does not connect) ends by itself
  // once the wait is over, since it was told to stop; until then it may still report, into
  // whatever the gateway holds by then. It is left to end, never destroyed under it.
  for (auto& worker : workers_) {
    // A worker still running is leaked rather than destroyed under its own thread; finished ones
    // are destroyed by the clear below.
    if (!worker->Finished()) (void)worker.release();
  }
  workers_.clear();
  // The host's thread may still run a fiber left above; it is left to end with it.
  if (lines_host_ && !lines_host_->Finished()) (void)lines_host_.release();
  // Destroys the host only when it is finished; a running one was released above, leaving null
  // here.
  lines_host_.reset();
}

std::vector<std::string> Gateway::StateTopics(const GatewayConfig& config) const {
  // Empty without a broker section; otherwise each module's availability topic and, with
  // discovery, each discovery topic.
  std::vector<std::string> topics;
  if (!config.mqtt) return topics;
  for (const LineConfig& line : config.lines) {
    for (const ModuleConfig& module : line.modules) {
      topics.push_back(AvailabilityTopic(config.mqtt->prefix, line.name, module.station));
    }
  }
  if (config.mqtt->ha_discovery) {
    for (const RetainedMessage& m : DiscoveryMessages(config, config.name)) topics.push_back(m.topic);
  }
  return topics;
}

std::optional<std::string> Gateway::Reload(const GatewayConfig& config) {
  const std::lock_guard lock(mutex_);
  if (!running_) return std::string("the gateway is not running");
  // From here a broker command that cannot get mutex_ is refused instead of waiting out the
  // reload.
  closing_ = true;
  // The name is passed to the client and the discovery messages, so a changed name makes a new
  // client too.
  const bool keep_broker = config.mqtt == config_.mqtt && config.name == config_.name;
  const bool keep_metrics = config.metrics == config_.metrics;
  // Abandoned lines leave workers_ empty until StartParts makes new ones.
  if (!StopLines(kReloadWaitMs)) AbandonLines();
  if (keep_broker && mqtt_) {
    // What the new configuration no longer has leaves the broker's retained states.
    const auto new_topics = StateTopics(config);
    const std::set<std::string> kept(new_topics.begin(), new_topics.end());
    for (const std::string& topic : StateTopics(config_)) {
      if (!kept.count(topic)) mqtt_->ClearState(topic);
    }
  }
  auto failure = StartParts(config, keep_broker, keep_metrics);
  if (failure) {
    // The old configuration is started again; a broker or endpoint is kept only if it still
    // exists, since a failed StartParts may have left mqtt_ or metrics_ empty.
    if (!StopLines(kReloadWaitMs)) AbandonLines();
    log_.Error("the new configuration cannot start: " + *failure + "; the running one goes on");
    if (auto again = StartParts(config_, keep_broker && mqtt_, keep_metrics && metrics_)) {
      log_.Error("the running configuration cannot start again either: " + *again);
      // With nothing running, later reloads and commands are refused.
      running_ = false;
    }
  } else {
    config_ = config;
  }
  closing_ = false;
  return failure;
}

bool Gateway::Stop(int budget_ms) {
  // Set before taking mutex_, so a command already waiting in LockForCommand gives up instead of
  // holding the stop back.
  closing_ = true;
  const std::lock_guard lock(mutex_);
  running_ = false;
  if (workers_.empty() && !mqtt_ && !metrics_) return true;
  const auto start = std::chrono::steady_clock::now();
  // The lines get part of the budget; the broker the rest, to take what is in flight.
  const bool all_ended = StopLines(budget_ms * 2 / 5);
  std::unique_ptr<MqttPublisher> mqtt;
  std::unique_ptr<MetricsEndpoint> metrics = std::move(metrics_);
  {
    const std::lock_guard parts(parts_mutex_);
    // With a line still running, the client stays in mqtt_ for the abandoned workers to report
    // into.
    if (all_ended) mqtt = std::move(mqtt_);
  }
  const int spent = Elapsed(start);
  log_.Debug("lines stopped after " + std::to_string(spent) + " ms");
  // The metrics endpoint takes up to its server's poll period to end; it does so while the
  // broker takes what is in flight.
  std::thread closing_metrics([&metrics] { metrics.reset(); });
  // What is left minus 300 ms, at least 100: spent 800 of 2000 gives 900 ms; spent 1900 gives 100.
  const int left = std::max(100, budget_ms - spent - 300);
  if (mqtt) mqtt->Stop(left);
  if (!all_ended && mqtt_) mqtt_->Stop(left);
  log_.Debug("broker client stopped after " + std::to_string(Elapsed(start)) + " ms");
  closing_metrics.join();
  log_.Debug("metrics endpoint closed after " + std::to_string(Elapsed(start)) + " ms");
  if (!all_ended) {
    AbandonLines();
    // The abandoned threads report into these; the process ends around them.
    (void)cache_.release();
    (void)mqtt_.release();
  }
  return all_ended;
}

std::string Gateway::Summary() const {
  const std::lock_guard parts(parts_mutex_);
  // No cache: never started.
  if (!cache_) return "stopped";
  const CacheSnapshot snapshot = cache_->Snapshot();
  int modules = 0;
  int online = 0;
  // Counts each station entry of each line's online map; those marked up count as online.
  for (const CachedLine& line : snapshot.lines) {
    for (const auto& [station, up] : line.online) {
      ++modules;
      online += up ? 1 : 0;
    }
  }
  std::string text = std::to_string(snapshot.lines.size()) + " line(s), " + std::to_string(online) +
                     " of " + std::to_string(modules) + " modules online";
  if (mqtt_) text += mqtt_->Connected() ? ", broker connected" : ", broker away";
  return text;
}

void Gateway::OnReading(const Reading& reading) {
  cache_->OnReading(reading);
  {
    const std::lock_guard parts(parts_mutex_);
    // Every door's word set is handed every reading, under parts_mutex_ so polled_ is not swapped
    // meanwhile.
    for (const auto& words : polled_) words->Put(reading);
  }
  if (mqtt_) {
    // Readings go out through Publish; availability below goes through PublishState, as one of the
    // retained states a reload clears.
    mqtt_->Publish(ReadingTopic(mqtt_->Prefix(), reading.line, reading.station, reading.param->id),
                   ReadingPayload(reading));
  }
}

void Gateway::OnAvailability(const std::string& line, uint8_t station, bool online) {
  cache_->OnAvailability(line, station, online);
  if (mqtt_) {
    mqtt_->PublishState(AvailabilityTopic(mqtt_->Prefix(), line, station),
                        std::string(AvailabilityPayload(online)));
  }
}

void Gateway::OnLineState(const std::string& line, bool up, const std::string& reason) {
  cache_->OnLineState(line, up, reason);
}

void Gateway::OnRequest(const std::string& line, std::string_view result, int64_t round_trip_us) {
  cache_->OnRequest(line, result, round_trip_us);
}

void Gateway::OnLineLoad(const std::string& line, double busy) {
  cache_->OnLineLoad(line, busy);
}

void Gateway::OnCommandMessage(MqttPublisher& mqtt, const ArrivedMessage& message) {
  // A topic that is neither a set nor a get is ignored.
  if (const auto target = ParseSetTopic(mqtt.Prefix(), message.topic)) {
    OnSet(mqtt, message, *target);
  } else if (const auto get = ParseGetTopic(mqtt.Prefix(), message.topic)) {
    OnGet(mqtt, message, *get);
  }
}

std::optional<std::unique_lock<std::mutex>> Gateway::LockForCommand(
    const std::function<void(const std::string&)>& refuse) {
  // A stop or a reload may be ending this very client: a command that comes meanwhile is
  // refused rather than waited for.
  std::unique_lock lock(mutex_, std::defer_lock);
  // try_lock every 2 ms, checking closing_ each time, so a command during a stop or reload is
  // refused rather than blocked until it ends.
  while (!lock.try_lock()) {
    if (closing_) {
      refuse("the gateway is stopping or reloading its configuration: send it again");
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After abandoned lines or a failed restart the workers no longer match the lines, and the
  // validated line index could not be used.
  if (!running_ || workers_.size() != config_.lines.size()) {
    refuse("the gateway is not polling");
    return std::nullopt;
  }
  return lock;
}

void Gateway::OnSet(MqttPublisher& mqtt, const ArrivedMessage& message, const ModuleTopic& target) {
  const std::string& topic = message.topic;
  const std::string& payload = message.payload;
  const std::string result_topic = topic + "/result";
  // Cut to kMaxSetPayload for the log and the result; the whole payload is validated.
  const std::string request = payload.substr(0, kMaxSetPayload);
  // Who asked, for the log: the topic and, with MQTT 5, what the sender said of itself.
  const std::string origin =
      "mqtt " + topic + (message.sender.empty() ? "" : " (" + message.sender + ")");
  auto refuse = [&](const std::string& reason) {
    log_.Notice("set refused, nothing sent: " + origin + " \"" + request + "\": " + reason);
    mqtt.Publish(result_topic, SetRefusedPayload(request, reason, Now()));
  };
  // The lock stays held through validation and queuing, so config_ and workers_ cannot change in
  // between.
  const auto lock = LockForCommand(refuse);
  if (!lock) return;
  auto judged = ValidateSet(config_, target, payload, message.retained);
  if (const auto* refusal = std::get_if<SetRefusal>(&judged)) {
    refuse(refusal->reason);
    return;
  }
  ValidSet& set = std::get<ValidSet>(judged);
  const Parameter* param = set.param;
  MqttPublisher* publisher = &mqtt;
  // The callback keeps copies of the topic, request and parameter pointer, and runs once the
  // line's worker has the outcome.
  workers_[set.line]->Submit(SetRequest{
      set.station, set.param, set.value, origin,
      [publisher, result_topic, request, param](const SetOutcome& outcome) {
        publisher->Publish(result_topic, SetOutcomePayload(*param, outcome, request, Now()));
      }});
}

void Gateway::OnGet(MqttPublisher& mqtt, const ArrivedMessage& message, const ModuleTopic& target) {
  const std::string result_topic = message.topic + "/result";
  auto refuse = [&](const std::string& reason) {
    log_.Notice("get refused, nothing sent: mqtt " + message.topic +
                (message.sender.empty() ? "" : " (" + message.sender + ")") + ": " + reason);
    mqtt.Publish(result_topic, GetRefusedPayload(reason, Now()));
  };
  const auto lock = LockForCommand(refuse);
  if (!lock) return;
  auto judged = ValidateGet(config_, target, message.retained);
  // Refusals of a get come in the same SetRefusal type as a set's.
  if (const auto* refusal = std::get_if<SetRefusal>(&judged)) {
    refuse(refusal->reason);
    return;
  }
  const ValidGet& get = std::get<ValidGet>(judged);
  MqttPublisher* publisher = &mqtt;
  // Its reading reaches the broker through OnReading, ahead of this answer.
  workers_[get.line]->Submit(
      GetRequest{get.station, get.param, {[publisher, result_topic](const GetOutcome& outcome) {
                   publisher->Publish(result_topic, GetOutcomePayload(outcome, Now()));
                 }}});
}

}  // namespace tqm::gateway
