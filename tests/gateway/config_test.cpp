// The configuration file: what a user copies from the README is read whole, every mistake
// is named with its line, and the doors to the outside stay closed unless opened by name.

#include "gateway/config.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tqm::gateway {
namespace {

// Unwraps an accepted configuration. On errors, each one is reported as a non-fatal failure,
// formatted by ErrorLine, and a default GatewayConfig is returned so that the test goes on; its
// later checks on that default then add their own failures.
GatewayConfig Ok(const ConfigResult& result) {
  if (const auto* errors = std::get_if<std::vector<ConfigError>>(&result)) {
    for (const ConfigError& e : *errors) ADD_FAILURE() << ErrorLine("config", e);
    return {};
  }
  return std::get<GatewayConfig>(result);
}

// The reverse of Ok: an accepted file is a failure, and the empty list returned makes any search
// through it find nothing.
std::vector<ConfigError> Errors(const ConfigResult& result) {
  if (const auto* errors = std::get_if<std::vector<ConfigError>>(&result)) return *errors;
  ADD_FAILURE() << "the configuration was accepted";
  return {};
}

// Turns parameter pointers into their ids, in order, so a whole list can be compared against a
// list of strings.
std::vector<std::string> Ids(const std::vector<const Parameter*>& params) {
  std::vector<std::string> ids;
  for (const Parameter* p : params) ids.emplace_back(p->id);
  return ids;
}

// The same for polled entries, reading each id through its param pointer.
std::vector<std::string> Ids(const std::vector<PolledParameter>& read) {
  std::vector<std::string> ids;
  for (const PolledParameter& p : read) ids.emplace_back(p.param->id);
  return ids;
}

constexpr std::string_view kReadmeExample = R"(
[mqtt]
broker = "tcp://127.0.0.1:1883"
prefix = "tqm26"
[metrics]
listen = "127.0.0.1:9726"
[[line]]
name = "hall-a"
port = "/dev/ttyUSB0"
baud = 9600
[[line.module]]
station = 3
read = ["temperature", "module-temperature"]
interval = 1.0
)";

// baud = 9600 is written, yet the link equals a default LinkSettings, so this holds only while
// 9600 is the default rate. verify_certificate is on without being written.
TEST(GatewayConfig, ReadsTheReadmeExampleWhole) {
  const GatewayConfig c = Ok(ParseConfig(kReadmeExample));
  ASSERT_TRUE(c.mqtt);
  EXPECT_EQ(c.mqtt->broker, "tcp://127.0.0.1:1883");
  EXPECT_EQ(c.mqtt->prefix, "tqm26");
  EXPECT_TRUE(c.mqtt->verify_certificate);
  EXPECT_EQ(c.metrics.listen, (ListenAddress{"127.0.0.1", 9726}));
  ASSERT_EQ(c.lines.size(), 1u);
  const LineConfig& line = c.lines[0];
  EXPECT_EQ(line.name, "hall-a");
  EXPECT_EQ(line.port, "/dev/ttyUSB0");
  EXPECT_EQ(line.link, master::LinkSettings{});
  EXPECT_FALSE(line.share);
  ASSERT_EQ(line.modules.size(), 1u);
  EXPECT_EQ(line.modules[0].station, 3);
  EXPECT_EQ(Ids(line.modules[0].read),
            (std::vector<std::string>{"temperature", "module-temperature"}));
  // interval = 1.0 seconds is kept in microseconds: 1.0 × 1'000'000.
  EXPECT_EQ(line.modules[0].interval_us, 1'000'000);
  EXPECT_TRUE(line.modules[0].settable.empty());  // no remote writes unless listed
  // source_line is the line of the module's [[line.module]] header: 11, counting the empty first
  // line of kReadmeExample.
  EXPECT_EQ(line.modules[0].source_line, 11);
}

// A whole number of seconds is taken as well as a decimal (interval = 2 gives 2'000'000 µs), and
// version = "5" turns on mqtt5.
TEST(GatewayConfig, EveryLineKeyIsRead) {
  const GatewayConfig c = Ok(ParseConfig(R"(
[gateway]
name = "plant-7"
[mqtt]
broker = "ssl://broker.example:8884"
client_id = "gw-7"
username = "gw"
password_file = "/etc/tqm26-gateway/password"
ca_file = "/etc/ssl/plant-ca.pem"
buffer = 5000
persistence = "/var/lib/tqm26-gateway"
ha_discovery = true
version = "5"
[[line]]
name = "kiln_2"
port = "rfc2217://cabinet:4001"
baud = 38400
parity = "even"
stop_bits = 1.5
gap_ms = 20
timeout_ms = 250
share = "5020"
share_clients = 2
share_idle_ms = 5000
[[line.module]]
station = 247
interval = 2
)"));
  EXPECT_EQ(c.name, "plant-7");
  ASSERT_TRUE(c.mqtt);
  EXPECT_EQ(c.mqtt->client_id, "gw-7");
  EXPECT_EQ(c.mqtt->buffer, 5000);
  EXPECT_EQ(c.mqtt->persistence, "/var/lib/tqm26-gateway");
  EXPECT_TRUE(c.mqtt->ha_discovery);
  EXPECT_TRUE(c.mqtt->mqtt5);
  ASSERT_EQ(c.lines.size(), 1u);
  const LineConfig& line = c.lines[0];
  // parity = "even" and stop_bits = 1.5 reach the link as ParityKind::Even and
  // StopSize::OneAndHalf, next to the 38400 rate.
  EXPECT_EQ(line.link, (master::LinkSettings{38400, ParityKind::Even, master::StopSize::OneAndHalf}));
  EXPECT_EQ(line.gap_ms, 20);
  EXPECT_EQ(line.timeout_ms, 250);
  // A bare port listens on loopback only.
  EXPECT_EQ(line.share, (ListenAddress{"127.0.0.1", 5020}));
  EXPECT_EQ(line.share_clients, 2);
  EXPECT_EQ(line.share_idle_ms, 5000);
  EXPECT_EQ(Ids(line.modules[0].read), std::vector<std::string>{"temperature"});  // the default
  EXPECT_EQ(line.modules[0].interval_us, 2'000'000);
}

// A read entry is either a plain name or a table with name and an optional interval. An entry
// without an interval takes the module's, so the module's interval must be resolved after the
// whole module is read, since here it comes after read.
TEST(GatewayConfig, AReadEntryMayCarryItsOwnIntervalAndPlainNamesKeepTheModules) {
  const GatewayConfig c = Ok(ParseConfig(R"(
[[line]]
name = "a"
port = "/dev/ttyUSB0"
[[line.module]]
station = 2
read = ["temperature", { name = "sensor-type", interval = 3600 },
        { name = "module-temperature" }]
interval = 0.5
[[line.module]]
station = 3
read = [{ name = "sensor-type", interval = 60 }]
)"));
  const std::vector<PolledParameter>& two = c.lines[0].modules[0].read;
  EXPECT_EQ(Ids(two),
            (std::vector<std::string>{"temperature", "sensor-type", "module-temperature"}));
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(two[0].interval_us, 500'000);  // the module's, though written after read
  // 3600 seconds is 3'600'000'000 µs, beyond the range of a 32-bit signed integer, so interval_us
  // must be able to hold it.
  EXPECT_EQ(two[1].interval_us, 3'600'000'000);
  EXPECT_EQ(two[2].interval_us, 500'000);
  const std::vector<PolledParameter>& three = c.lines[0].modules[1].read;
  ASSERT_EQ(three.size(), 1u);
  // Module 3 has no interval of its own, but its one entry names 60, giving 60'000'000 µs.
  EXPECT_EQ(three[0].interval_us, 60'000'000);
}

// Without [mqtt] there is no broker at all. The metrics address, the client count (4) and the idle
// time (60000 ms) take their defaults, and an explicit loopback share is kept as written.
TEST(GatewayConfig, DefaultsKeepEveryDoorOnLoopback) {
  const GatewayConfig c = Ok(ParseConfig(R"(
[[line]]
name = "a"
port = "/dev/ttyUSB0"
share = "127.0.0.1:5020"
[[line.module]]
station = 1
)"));
  EXPECT_FALSE(c.mqtt);  // no broker: metrics only
  EXPECT_EQ(c.metrics.listen, (ListenAddress{"127.0.0.1", 9726}));
  EXPECT_EQ(c.lines[0].share_clients, 4);
  EXPECT_EQ(c.lines[0].share_idle_ms, 60000);  // a silent client goes after a minute
  EXPECT_EQ(c.lines[0].share, (ListenAddress{"127.0.0.1", 5020}));
}

// A wildcard host is taken only when it is written out, and Text() renders an IPv6 host in
// brackets. An empty listen string turns metrics off altogether rather than taking the default.
TEST(GatewayConfig, AnotherHostIsTakenOnlyWhenNamed) {
  const GatewayConfig c = Ok(ParseConfig(R"(
[metrics]
listen = "0.0.0.0:9726"
[[line]]
name = "a"
port = "/dev/ttyUSB0"
share = "[::]:5020"
[[line.module]]
station = 1
)"));
  EXPECT_EQ(c.metrics.listen->Text(), "0.0.0.0:9726");
  EXPECT_EQ(c.lines[0].share->Text(), "[::]:5020");
  const GatewayConfig off = Ok(ParseConfig(R"(
[metrics]
listen = ""
[[line]]
name = "a"
port = "/dev/ttyUSB0"
[[line.module]]
station = 1
)"));
  EXPECT_FALSE(off.metrics.listen);
}

// "*" opens the writable parameters except the line settings, the identity and the commands listed
// below. A module can still name those one by one, and they are kept in the order written.
TEST(GatewayConfig, SetWildcardNeverOpensTheLineOrTheModulesIdentity) {
  const GatewayConfig c = Ok(ParseConfig(R"(
[[line]]
name = "a"
port = "/dev/ttyUSB0"
[[line.module]]
station = 1
set = ["*"]
[[line.module]]
station = 2
set = ["auto-send-interval", "address-baud", "restart"]
)"));
  const auto wildcard = Ids(c.lines[0].modules[0].settable);
  EXPECT_NE(std::find(wildcard.begin(), wildcard.end(), "sensor-calibration"), wildcard.end());
  for (const char* closed :
       {"address-baud", "parity", "stop-bits", "reset-comm", "restart", "setup-mode"}) {
    SCOPED_TRACE(closed);
    EXPECT_EQ(std::find(wildcard.begin(), wildcard.end(), closed), wildcard.end());
  }
  EXPECT_EQ(Ids(c.lines[0].modules[1].settable),
            (std::vector<std::string>{"auto-send-interval", "address-baud", "restart"}));
}

TEST(GatewayConfig, BrokerAddressesGetTheirProtocolsPort) {
  const struct {
    const char* written;
    const char* taken;
  } rows[] = {
      {"tcp://127.0.0.1", "tcp://127.0.0.1:1883"},
      {"mqtt://broker:1884", "tcp://broker:1884"},
      {"ssl://broker", "ssl://broker:8883"},
      {"mqtts://[::1]:8884", "ssl://[::1]:8884"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    // Each row builds a minimal file: the broker plus one line with one module, since a file
    // without [[line]] is refused.
    const std::string text = std::string("[mqtt]\nbroker = \"") + row.written +
                             "\"\n[[line]]\nname = \"a\"\nport = \"/dev/ttyS0\"\n"
                             "[[line.module]]\nstation = 1\n";
    const GatewayConfig c = Ok(ParseConfig(text));
    ASSERT_TRUE(c.mqtt);
    EXPECT_EQ(c.mqtt->broker, row.taken);
  }
}

// Each mistake in a file that is otherwise right: the line it is on and words of its message.
TEST(GatewayConfig, EveryMistakeIsNamedWithItsLine) {
  constexpr std::string_view kHead =
      "[[line]]\nname = \"a\"\nport = \"/dev/ttyUSB0\"\n[[line.module]]\nstation = 1\n";
  const struct {
    const char* name;
    std::string text;  // appended to kHead (5 lines) unless it starts a file of its own
    int line;
    const char* says;
  } rows[] = {
      {"unknown key in a line",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nbaudrate = 9600\n"
       "[[line.module]]\nstation = 1\n",
       9, "unknown key \"baudrate\" in [[line]]"},
      {"unknown key in a module", "speed = 1\n", 6, "unknown key \"speed\" in [[line.module]]"},
      {"unknown section", "[mqtt_broker]\nbroker = \"tcp://x:1\"\n", 6,
       "unknown key \"mqtt_broker\""},
      {"unknown parameter", "read = [\"temprature\"]\n", 6, "unknown parameter \"temprature\""},
      {"command in read", "read = [\"restart\"]\n", 6, "restart cannot be read"},
      {"read-only in set", "set = [\"temperature\"]\n", 6, "temperature cannot be written"},
      {"twice in read", "read = [\"temperature\",\n  \"temperature\"]\n", 7, "named twice"},
      {"empty read", "read = []\n", 6, "read is empty"},
      {"not a list", "read = \"temperature\"\n", 6, "must be a list"},
      {"read entry without a name", "read = [\"temperature\",\n  { interval = 5 }]\n", 7,
       "needs name = "},
      {"unknown key in a read entry", "read = [\n  { name = \"sensor-type\", every = 5 }]\n", 7,
       "unknown key \"every\" in a read entry (known: name, interval)"},
      {"read entry's interval too long",
       "read = [\"temperature\",\n"
       "  { name = \"sensor-type\", interval = 100000 }]\n",
       7, "interval = 100000 is outside"},
      {"read entry's interval as text", "read = [{ name = \"sensor-type\", interval = \"1h\" }]\n",
       6, "interval must be a number of seconds"},
      {"read entry of a command", "read = [{ name = \"restart\" }]\n", 6, "restart cannot be read"},
      {"read entry of an unknown name", "read = [{ name = \"temprature\" }]\n", 6,
       "unknown parameter \"temprature\""},
      {"read entry named twice", "read = [\"temperature\",\n  { name = \"temperature\" }]\n", 7,
       "named twice"},
      {"a number in read", "read = [5]\n", 6, "read holds a whole number"},
      {"interval too short", "interval = 0.0001\n", 6, "interval = 0.0001 is outside"},
      {"interval as text", "interval = \"1s\"\n", 6, "interval must be a number of seconds"},
      {"station 0", "[[line.module]]\nstation = 0\n", 7, "station 0 reaches every module"},
      {"station too high", "[[line.module]]\nstation = 248\n", 7,
       "station = 248 is outside 1..247"},
      {"station twice", "[[line.module]]\nstation = 1\n", 6, "station 1 is already on this line"},
      {"module without station", "[[line.module]]\nread = [\"temperature\"]\n", 6, "needs station"},
      {"bad rate",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nbaud = 9601\n"
       "[[line.module]]\nstation = 1\n",
       9, "baud must be one of the module's rates"},
      {"bad parity",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nparity = \"mark\"\n"
       "[[line.module]]\nstation = 1\n",
       9, "parity must be"},
      {"bad stop bits",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nstop_bits = 3\n"
       "[[line.module]]\nstation = 1\n",
       9, "stop_bits must be 1, 1.5 or 2"},
      {"line name with a slash",
       "[[line]]\nname = \"hall/a\"\nport = \"/dev/ttyS1\"\n"
       "[[line.module]]\nstation = 1\n",
       7, "only letters, digits"},
      {"line name twice",
       "[[line]]\nname = \"a\"\nport = \"/dev/ttyS1\"\n"
       "[[line.module]]\nstation = 1\n",
       6, "line name \"a\" is already used at line 1"},
      {"port twice",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyUSB0\"\n"
       "[[line.module]]\nstation = 1\n",
       6, "port \"/dev/ttyUSB0\" is already used"},
      {"relative device",
       "[[line]]\nname = \"b\"\nport = \"ttyUSB1\"\n"
       "[[line.module]]\nstation = 1\n",
       8, "give a device path"},
      {"bad network port",
       "[[line]]\nname = \"b\"\nport = \"tcp://host:99999\"\n"
       "[[line.module]]\nstation = 1\n",
       8, "port = \"tcp://host:99999\""},
      // The gateway speaks English: a network address's refusal too.
      {"network port out of range, said in English",
       "[[line]]\nname = \"b\"\nport = \"modbus-tcp://host:99999\"\n"
       "[[line.module]]\nstation = 1\n",
       8, "\"99999\" must be a number from 1 to 65535"},
      {"Modbus TCP door out of range, said in English",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nmodbus_tcp = \"127.0.0.1:99999\"\n"
       "[[line.module]]\nstation = 1\n",
       9, "\"99999\" must be a number from 1 to 65535"},
      {"line without port", "[[line]]\nname = \"b\"\n[[line.module]]\nstation = 1\n", 6,
       "needs port"},
      {"line without modules", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n", 6,
       "has no [[line.module]]"},
      {"bad share",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nshare = \"localhost\"\n"
       "[[line.module]]\nstation = 1\n",
       9, "share = \"localhost\": give HOST:PORT"},
      {"share on the metrics address",
       "[metrics]\nlisten = \"127.0.0.1:5020\"\n[[line]]\n"
       "name = \"b\"\nport = \"/dev/ttyS1\"\nshare = \"5020\"\n"
       "[[line.module]]\nstation = 1\n",
       8, "listening address 127.0.0.1:5020 is already used at line 6"},
      {"bad Modbus TCP door", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n"
                              "modbus_tcp = \"localhost\"\n[[line.module]]\nstation = 1\n",
       9, "modbus_tcp = \"localhost\": give HOST:PORT"},
      {"no Modbus TCP clients", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n"
                                "modbus_tcp_clients = 0\n[[line.module]]\nstation = 1\n",
       9, "modbus_tcp_clients = 0 is outside 1..64"},
      {"Modbus TCP idle time too short", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n"
                                         "modbus_tcp_idle_ms = 5\n[[line.module]]\nstation = 1\n",
       9, "modbus_tcp_idle_ms = 5 is outside 100.."},
      {"Modbus TCP writes of another kind", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n"
                                            "modbus_tcp_writes = \"some\"\n[[line.module]]\nstation = 1\n",
       9, "modbus_tcp_writes must be \"set\""},
      {"Modbus TCP cache as text", "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\n"
                                   "modbus_tcp_cache = \"yes\"\n[[line.module]]\nstation = 1\n",
       9, "modbus_tcp_cache must be true or false"},
      {"Modbus TCP door on the shared line's address",
       "[[line]]\nname = \"b\"\nport = \"/dev/ttyS1\"\nshare = \"5020\"\nmodbus_tcp = \"5020\"\n"
       "[[line.module]]\nstation = 1\n",
       6, "listening address 127.0.0.1:5020 is already used at line 6"},
      {"a Modbus TCP gateway without its host", "[[line]]\nname = \"b\"\n"
                                                "port = \"modbus-tcp://:502\"\n"
                                                "[[line.module]]\nstation = 1\n",
       8, "port = \"modbus-tcp://:502\""},
      {"bad broker", "[mqtt]\nbroker = \"http://broker:80\"\n", 7, "give tcp://HOST:PORT"},
      {"mqtt without broker", "[mqtt]\nprefix = \"p\"\n", 6, "[mqtt] needs broker"},
      {"prefix with a wildcard", "[mqtt]\nbroker = \"tcp://b:1\"\nprefix = \"plant/#\"\n", 8,
       "each part between '/'"},
      {"password without user", "[mqtt]\nbroker = \"tcp://b:1\"\npassword_file = \"/p\"\n", 6,
       "password_file but no username"},
      {"buffer of 0", "[mqtt]\nbroker = \"tcp://b:1\"\nbuffer = 0\n", 8, "buffer = 0 is outside"},
      {"flag as text", "[mqtt]\nbroker = \"tcp://b:1\"\nverify_certificate = \"no\"\n", 8,
       "verify_certificate must be true or false"},
      {"unknown MQTT version", "[mqtt]\nbroker = \"tcp://b:1\"\nversion = \"3\"\n", 8,
       "the gateway speaks MQTT \"3.1.1\" or \"5\""},
      {"syntax error", "[[line.module]\nstation = 2\n", 6, ""},
  };
  // A row passes when any error has its line and contains its words; further errors are tolerated.
  // The "syntax error" row gives "", which find matches at 0, so only its line is checked.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = std::string(kHead) + row.text;
    const auto errors = Errors(ParseConfig(text));
    const bool found = std::any_of(errors.begin(), errors.end(), [&](const ConfigError& e) {
      return e.line == row.line && e.text.find(row.says) != std::string::npos;
    });
    // The listing of every error is built by a lambda called in place, and gtest streams it only
    // when the check fails.
    EXPECT_TRUE(found) << [&] {
      std::string all;
      for (const ConfigError& e : errors) all += ErrorLine("config", e) + "\n";
      return all;
    }();
  }
}

TEST(GatewayConfig, AModbusTcpDoorIsOpenOnlyWhereNamedWithItsDefaults) {
  const GatewayConfig closed = Ok(ParseConfig(kReadmeExample));
  EXPECT_FALSE(closed.lines[0].modbus_tcp);
  const GatewayConfig c = Ok(ParseConfig(R"([[line]]
name = "hall-a"
port = "modbus-tcp://cabinet-7"
modbus_tcp = "5502"
[[line.module]]
station = 3
[[line]]
name = "kiln"
port = "/dev/ttyUSB1"
modbus_tcp = "0.0.0.0:502"
modbus_tcp_clients = 2
modbus_tcp_idle_ms = 5000
modbus_tcp_writes = "all"
modbus_tcp_cache = true
[[line.module]]
station = 1
)"));
  ASSERT_EQ(c.lines.size(), 2u);
  const LineConfig& hall = c.lines[0];
  EXPECT_EQ(hall.modbus_tcp, (ListenAddress{"127.0.0.1", 5502}));  // a bare port: loopback
  EXPECT_EQ(hall.modbus_tcp_clients, 8);
  EXPECT_EQ(hall.modbus_tcp_idle_ms, 60000);
  EXPECT_FALSE(hall.modbus_tcp_all_writes);
  EXPECT_FALSE(hall.modbus_tcp_cache);
  const LineConfig& kiln = c.lines[1];
  EXPECT_EQ(kiln.modbus_tcp, (ListenAddress{"0.0.0.0", 502}));
  EXPECT_EQ(kiln.modbus_tcp_clients, 2);
  EXPECT_EQ(kiln.modbus_tcp_idle_ms, 5000);
  EXPECT_TRUE(kiln.modbus_tcp_all_writes);
  EXPECT_TRUE(kiln.modbus_tcp_cache);
}

TEST(GatewayConfig, AllMistakesOfOneFileAreListedInLineOrder) {
  const auto errors = Errors(ParseConfig(R"([[line]]
name = "a"
port = "/dev/ttyUSB0"
baud = 1
[[line.module]]
station = 1
read = ["nothing"]
colour = "red"
)"));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line, 4);
  EXPECT_EQ(errors[1].line, 7);
  EXPECT_EQ(errors[2].line, 8);
  EXPECT_EQ(ErrorLine("gw.toml", errors[2]).substr(0, 10), "gw.toml:8:");
}

TEST(GatewayConfig, AFileWithoutLinesOrUnreadableIsRefused) {
  const auto empty = Errors(ParseConfig("[mqtt]\nbroker = \"tcp://b:1\"\n"));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_NE(empty[0].text.find("no [[line]]"), std::string::npos);
  const auto missing = Errors(LoadConfig("/nonexistent/gateway.toml"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].line, 0);
  EXPECT_NE(missing[0].text.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace tqm::gateway
