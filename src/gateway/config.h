#pragma once
// The gateway's configuration: one TOML file read into typed sections (the broker, the
// metrics endpoint, and each line with its modules). Reading is pure: text in, either the
// whole configuration or every error found, each with the line of the file it is on, so
// `--check` and a reload refuse a bad file before anything is touched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "master/line.h"
#include "protocol/parameters.h"

namespace tqm::gateway {

// A TCP address to listen on. The host is kept as written (an IPv6 address without its
// brackets); only a configuration that names another host listens beyond loopback.
struct ListenAddress {
  std::string host;
  uint16_t port = 0;
  std::string Text() const;  // "127.0.0.1:9726", "[::1]:5020"
  friend bool operator==(const ListenAddress&, const ListenAddress&) = default;
};

inline constexpr std::string_view kLoopback = "127.0.0.1";

// A parameter a module polls, and how often: its own interval where its `read` entry gives
// one (`{ name = "sensor-type", interval = 3600 }`), else the module's.
struct PolledParameter {
  const Parameter* param = nullptr;
  int64_t interval_us = 1'000'000;
  friend bool operator==(const PolledParameter&, const PolledParameter&) = default;
};

struct ModuleConfig {
  uint8_t station = 0;
  std::vector<PolledParameter> read;       // polled, in this order where due together
  std::vector<const Parameter*> settable;  // what a remote set may write (wildcard expanded)
  int64_t interval_us = 1'000'000;
  int source_line = 0;  // where the module is defined, for messages
  friend bool operator==(const ModuleConfig&, const ModuleConfig&) = default;
};

struct LineConfig {
  std::string name;  // the topic segment and metrics label: letters, digits, '-' and '_'
  std::string port;  // a device path or tcp://, rfc2217:// or modbus-tcp:// address
  master::LinkSettings link;
  int gap_ms = 0;                  // idle time before each request (at least 3.5 characters)
  std::optional<int> timeout_ms;   // none: scaled to the rate
  std::optional<ListenAddress> share;
  int share_clients = 4;           // at most this many at once on the shared line
  int share_idle_ms = 60'000;      // a client that sends no complete frame for this long goes
  // The line's Modbus TCP door: where it listens, its clients at most, their idle time.
  std::optional<ListenAddress> modbus_tcp;
  int modbus_tcp_clients = 8;
  int modbus_tcp_idle_ms = 60'000;
  // modbus_tcp_writes = "all": every write passes the door, not only what `set` opens.
  bool modbus_tcp_all_writes = false;
  // Reads of polled registers answered from the gateway's readings while they are fresh.
  bool modbus_tcp_cache = false;
  std::vector<ModuleConfig> modules;
  int source_line = 0;
  friend bool operator==(const LineConfig&, const LineConfig&) = default;
};

struct MqttConfig {
  std::string broker;          // "tcp://HOST:PORT" or "ssl://HOST:PORT"
  std::string client_id;       // "" : tqm26-gateway-<gateway name>
  std::string prefix = "tqm26";
  std::string username;
  std::string password_file;   // refused when others may read it
  std::string ca_file;         // the broker's CA for ssl://; "" : the system's
  bool verify_certificate = true;
  int buffer = 100'000;        // readings kept while the broker is away; beyond, dropped
  std::string persistence;     // a directory: the buffer survives a restart; "" : memory
  // version = "5": MQTT 5, whose sets carry their sender's properties (user properties, a
  // response topic, correlation data) into the write log; "3.1.1" (the default) for brokers
  // without it.
  bool mqtt5 = false;
  bool ha_discovery = false;
  std::string discovery_prefix = "homeassistant";
  friend bool operator==(const MqttConfig&, const MqttConfig&) = default;
};

struct MetricsConfig {
  std::optional<ListenAddress> listen = ListenAddress{std::string(kLoopback), 9726};
  friend bool operator==(const MetricsConfig&, const MetricsConfig&) = default;
};

struct GatewayConfig {
  std::string name;  // "" : the host's name, filled in by the program
  std::optional<MqttConfig> mqtt;  // none: no broker, metrics only
  MetricsConfig metrics;
  std::vector<LineConfig> lines;
  friend bool operator==(const GatewayConfig&, const GatewayConfig&) = default;
};

struct ConfigError {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string text;
  friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

using ConfigResult = std::variant<GatewayConfig, std::vector<ConfigError>>;

// Reads the text of a configuration file; `source` names it in toml++'s own messages.
ConfigResult ParseConfig(std::string_view text, std::string_view source = "config");
// Reads the file at `path` (an unreadable file is one error at line 0).
ConfigResult LoadConfig(const std::string& path);

// "gateway.toml:12: unknown key ..." (the file alone for line 0).
std::string ErrorLine(std::string_view path, const ConfigError& error);

// The parameters that change the line a module is reached on or the module itself: a
// remote set reaches them only when the module's `set` names them one by one.
bool IsLineOrIdentityParameter(const Parameter& param);

}  // namespace tqm::gateway
