/*
 * Reads the gateway's TOML configuration into a GatewayConfig and collects every error, each at
 * the line it is about, instead of stopping at the first one. ParseConfig parses the text with
 * toml++ and sends each top-level key to its section: [gateway], [mqtt] and [metrics] go through
 * key tables, whose rows pair a key name with a lambda that checks the node with the typed readers
 * (Text, Whole, Seconds, Flag, TextList) and writes the section only when the value passes.
 * [[line]] tables go through ReadLine and ReadModule, and CheckAcrossLines then catches values
 * that two sections share. The result holds the config only when no error was noted; otherwise it
 * holds the errors, sorted by line.
 */
#include "gateway/config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>

#include "gateway/config_values.h"
#include "master/module_client.h"

namespace tqm::gateway {
namespace {

// Collects the errors of one reading, each at the line of the node it is about.
class Errors {
 public:
  // Files the error at the line where the node starts, so a message points at the offending value
  // rather than the section.
  void At(const toml::node& node, std::string text) { At(LineOf(node), std::move(text)); }
  void At(int line, std::string text) { list_.push_back({line, std::move(text)}); }
  // The source line toml++ records for the start of the node, narrowed to int.
  static int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }
  // The stable sort keeps errors on the same line in the order they were noted. The list is moved
  // out, so Take ends the collection for this reading.
  std::vector<ConfigError> Take() {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
    return std::move(list_);
  }
  bool Empty() const { return list_.empty(); }

 private:
  std::vector<ConfigError> list_;
};

// Names a node's type in plain words for error messages. Every type not listed here (date, time,
// date-time) falls to the default.
std::string_view KindOf(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "text";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::array:
      return "a list";
    case toml::node_type::table:
      return "a table";
    default:
      return "a date or time";
  }
}

// ---- Typed values of keys ------------------------------------------------------------------

std::optional<std::string> Text(Errors& e, const toml::node& node, std::string_view key) {
  // A text node gives a copy of its string. Any other kind gives an error that names what was
  // written, e.g. name = 5 gives "name must be text in quotes, not a whole number".
  if (const auto* s = node.as_string()) return s->get();
  e.At(node, std::string(key) + " must be text in quotes, not " + std::string(KindOf(node)));
  return std::nullopt;
}

// Text that a check of its own may refuse: "key = \"value\": why".
using TextProblem = std::optional<std::string> (*)(std::string_view);
// The type check comes first, through Text, and only text reaches `problem`. A refusal becomes one
// error of the form `key = "value": refusal`, and no value is returned, so the target keeps its
// previous value.
std::optional<std::string> CheckedText(Errors& e, const toml::node& node, std::string_view key,
                                       TextProblem problem) {
  auto text = Text(e, node, key);
  if (!text) return std::nullopt;
  if (auto refusal = problem(*text)) {
    e.At(node, std::string(key) + " = \"" + *text + "\": " + *refusal);
    return std::nullopt;
  }
  return text;
}

// Both bounds are inclusive. For example, station = 300 with 1..247 gives "station = 300 is
// outside 1..247", and 247 itself is accepted.
std::optional<int64_t> Whole(Errors& e, const toml::node& node, std::string_view key, int64_t min,
                             int64_t max) {
  const auto* i = node.as_integer();
  if (!i) {
    e.At(node, std::string(key) + " must be a whole number, not " + std::string(KindOf(node)));
    return std::nullopt;
  }
  if (i->get() < min || i->get() > max) {
    e.At(node, std::string(key) + " = " + std::to_string(i->get()) + " is outside " +
                   std::to_string(min) + ".." + std::to_string(max));
    return std::nullopt;
  }
  return i->get();
}

std::optional<bool> Flag(Errors& e, const toml::node& node, std::string_view key) {
  if (const auto* b = node.as_boolean()) return b->get();
  e.At(node, std::string(key) + " must be true or false, not " + std::string(KindOf(node)));
  return std::nullopt;
}

// Accepts a whole number as well as a fraction, so interval = 60 and interval = 60.0 read the
// same.
std::optional<double> Seconds(Errors& e, const toml::node& node, std::string_view key, double min,
                              double max) {
  double value = 0;
  if (const auto* f = node.as_floating_point()) {
    value = f->get();
  } else if (const auto* i = node.as_integer()) {
    value = static_cast<double>(i->get());
  } else {
    e.At(node, std::string(key) + " must be a number of seconds, not " +
                   std::string(KindOf(node)));
    return std::nullopt;
  }
  // The negated comparison also refuses nan, which TOML allows, because every comparison with nan
  // is false.
  if (!(value >= min && value <= max)) {
    std::ostringstream text;
    // The stream uses the default double format, so a bound of 86400.0 prints as 86400 and 0.001
    // as 0.001.
    text << key << " = " << value << " is outside " << min << ".." << max << " seconds";
    e.At(node, text.str());
    return std::nullopt;
  }
  return value;
}

// A list of texts; each element that is not text is named.
std::optional<std::vector<std::pair<std::string, const toml::node*>>> TextList(
    Errors& e, const toml::node& node, std::string_view key) {
  // Every element is checked, and each one that is not text gets its own error. A single bad
  // element makes the whole list return none, so a caller never works from a partial list.
  const auto* array = node.as_array();
  if (!array) {
    e.At(node, std::string(key) + " must be a list of texts, e.g. [\"temperature\"], not " +
                   std::string(KindOf(node)));
    return std::nullopt;
  }
  std::vector<std::pair<std::string, const toml::node*>> items;
  bool ok = true;
  for (const toml::node& element : *array) {
    if (const auto* s = element.as_string()) {
      items.emplace_back(s->get(), &element);
    } else {
      e.At(element, std::string(key) + " holds " + std::string(KindOf(element)) +
                        " where a parameter's name in quotes belongs");
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return items;
}

// ---- Key tables ----------------------------------------------------------------------------

// One row per key a section knows: its name and what reading it does to the section.
template <class Target>
struct Key {
  std::string_view name;
  std::function<void(Errors&, const toml::node&, Target&)> read;
};

// Joins the table's key names in table order, separated by ", ", for the "known:" part of the
// unknown-key message.
template <class Target>
std::string KnownKeys(std::span<const Key<Target>> keys) {
  std::string text;
  for (const Key<Target>& key : keys) {
    if (!text.empty()) text += ", ";
    text += key.name;
  }
  return text;
}

template <class Target>
void ReadKeys(Errors& e, const toml::table& table, std::span<const Key<Target>> keys,
              std::string_view section, Target& target) {
  // Each key of the table is matched by name against the rows. An unknown key is reported and
  // skipped, and the other keys are still read, so one run reports every problem.
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();  // a lambda takes no structured binding in clang 14
    const auto row = std::find_if(keys.begin(), keys.end(),
                                  [key](const Key<Target>& k) { return k.name == key; });
    if (row == keys.end()) {
      // Uses the key's own line when toml++ recorded one, and otherwise the value's line.
      const int line = name.source().begin.line ? static_cast<int>(name.source().begin.line)
                                                : Errors::LineOf(node);
      e.At(line, "unknown key \"" + std::string(name.str()) + "\" in " + std::string(section) +
                     " (known: " + KnownKeys(keys) + ")");
      continue;
    }
    row->read(e, node, target);
  }
}

// Parameters by name: each must exist and be `readable` or writable as `wanted`.
enum class Use : uint8_t { Read, Set };

// The parameter `name` names in `key`, checked for its use and against those already taken
// from the same list; none (and the error noted at `at`) when it cannot be there.
const Parameter* NamedParameter(Errors& e, const toml::node& at, const std::string& name,
                                std::string_view key, Use use,
                                const std::vector<const Parameter*>& taken) {
  // The checks run in order: the parameter exists, it fits the use, and it has not been named
  // already. The first check that fails gives the only error for that name.
  const Parameter* param = FindParameter(name);
  if (!param) {
    e.At(at, "unknown parameter \"" + name + "\" in " + std::string(key) +
                 " (tqm26-cli --help lists them)");
    return nullptr;
  }
  if (use == Use::Read && !param->readable) {
    e.At(at, name + " cannot be read (it is a command); it belongs in set, not read");
    return nullptr;
  }
  if (use == Use::Set && !param->writable) {
    e.At(at, name + " cannot be written (it is read-only)");
    return nullptr;
  }
  // `taken` holds the parameters accepted earlier from the same list, compared by pointer.
  if (std::find(taken.begin(), taken.end(), param) != taken.end()) {
    e.At(at, name + " is named twice in " + std::string(key));
    return nullptr;
  }
  return param;
}

// A named entry that fails is left out while the others are kept. If the list is not a list of
// texts, the result is empty. The "*" wildcard may stand anywhere and may appear more than once;
// it is applied after all named entries. For example, ["baud", "*"] gives baud plus every writable
// parameter that is not closed.
std::vector<const Parameter*> SetList(Errors& e, const toml::node& node) {
  const auto items = TextList(e, node, "set");
  std::vector<const Parameter*> params;
  if (!items) return params;
  bool wildcard = false;
  for (const auto& [name, element] : *items) {
    if (name == "*") {
      wildcard = true;
      continue;
    }
    if (const Parameter* param = NamedParameter(e, *element, name, "set", Use::Set, params)) {
      params.push_back(param);
    }
  }
  if (wildcard) {
    // The wildcard opens what changes a value, never what changes the line or the module's
    // identity: those stay closed unless named one by one.
    for (const Parameter& param : Parameters()) {
      if (param.writable && !IsLineOrIdentityParameter(param) &&
          std::find(params.begin(), params.end(), &param) == params.end()) {
        params.push_back(&param);
      }
    }
  }
  return params;
}

// One entry of `read` written as a table: { name = "sensor-type", interval = 3600 }. Its
// interval stays 0 (the module's) unless it gives one.
std::optional<PolledParameter> ReadEntryTable(Errors& e, const toml::table& table,
                                              const std::vector<const Parameter*>& taken) {
  std::optional<PolledParameter> entry;
  std::optional<int64_t> interval;
  bool ok = true;
  for (const auto& [name, node] : table) {
    const std::string_view key = name.str();
    if (key == "name") {
      if (auto text = Text(e, node, "a read entry's name")) {
        if (const Parameter* param = NamedParameter(e, node, *text, "read", Use::Read, taken)) {
          entry = PolledParameter{param, 0};
        }
      }
    } else if (key == "interval") {
      if (auto v = Seconds(e, node, "interval", 0.001, 86'400.0)) {
        interval = static_cast<int64_t>(std::llround(*v * 1e6));
      } else {
        ok = false;
      }
    } else {
      e.At(node,
           "unknown key \"" + std::string(key) + "\" in a read entry (known: name, interval)");
      ok = false;
    }
  }
  // A table without a name is reported at the table itself. If the name is present but wrong, the
  // error comes from Text or NamedParameter instead, and `entry` stays empty.
  if (!table.contains("name")) {
    e.At(table,
         "a read entry written as a table needs name = \"...\", e.g. { name = "
         "\"sensor-type\", interval = 3600 }");
  }
  if (!ok || !entry) return std::nullopt;
  if (interval) entry->interval_us = *interval;
  return entry;
}

// `read`: names, or tables of a name and its own interval, in polling order. An interval of
// 0 stands for the module's until the module's keys are all read.
std::vector<PolledParameter> ReadList(Errors& e, const toml::node& node) {
  std::vector<PolledParameter> read;
  const auto* array = node.as_array();
  if (!array) {
    e.At(node,
         "read must be a list of parameters, e.g. [\"temperature\", { name = "
         "\"sensor-type\", interval = 3600 }], not " +
             std::string(KindOf(node)));
    return read;
  }
  if (array->empty()) {
    e.At(node, "read is empty: name at least one parameter, e.g. [\"temperature\"]");
    return read;
  }
  std::vector<const Parameter*> taken;
  for (const toml::node& element : *array) {
    std::optional<PolledParameter> entry;
    if (const auto* s = element.as_string()) {
      if (const Parameter* param = NamedParameter(e, element, s->get(), "read", Use::Read, taken)) {
        entry = PolledParameter{param, 0};
      }
    } else if (const auto* table = element.as_table()) {
      entry = ReadEntryTable(e, *table, taken);
    } else {
      e.At(element, "read holds " + std::string(KindOf(element)) +
                        " where a parameter's name in quotes (or { name = ..., interval = ... })"
                        " belongs");
    }
    if (entry) {
      taken.push_back(entry->param);
      read.push_back(*entry);
    }
  }
  return read;
}

// ParseListenAddress returns either the address or a refusal text. The refusal is reported
// together with the text as written.
std::optional<ListenAddress> Listen(Errors& e, const toml::node& node, std::string_view key) {
  const auto text = Text(e, node, key);
  if (!text) return std::nullopt;
  auto parsed = ParseListenAddress(*text);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    e.At(node, std::string(key) + " = \"" + *text + "\": " + *refusal);
    return std::nullopt;
  }
  return std::get<ListenAddress>(parsed);
}

const Key<GatewayConfig> kGatewayKeys[] = {
    {"name",
     [](Errors& e, const toml::node& n, GatewayConfig& c) {
       if (auto v = CheckedText(e, n, "name", TopicSegmentProblem)) c.name = *v;
     }},
};

const Key<MqttConfig> kMqttKeys[] = {
    {"broker",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       // NormalizeBroker either gives the broker text to store or a BrokerRefusal, whose text is
       // reported. Only the normalized form is stored.
       if (auto v = Text(e, n, "broker")) {
         auto parsed = NormalizeBroker(*v);
         if (auto* refusal = std::get_if<BrokerRefusal>(&parsed)) {
           e.At(n, "broker = \"" + *v + "\": " + refusal->text);
         } else {
           c.broker = std::get<std::string>(parsed);
         }
       }
     }},
    {"client_id",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = CheckedText(e, n, "client_id", ClientIdProblem)) c.client_id = *v;
     }},
    {"prefix",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = CheckedText(e, n, "prefix", TopicPrefixProblem)) c.prefix = *v;
     }},
    {"username",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Text(e, n, "username")) c.username = *v;
     }},
    {"password_file",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Text(e, n, "password_file")) c.password_file = *v;
     }},
    {"ca_file",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Text(e, n, "ca_file")) c.ca_file = *v;
     }},
    {"verify_certificate",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Flag(e, n, "verify_certificate")) c.verify_certificate = *v;
     }},
    {"buffer",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Whole(e, n, "buffer", 1, 10'000'000)) c.buffer = static_cast<int>(*v);
     }},
    {"persistence",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Text(e, n, "persistence")) c.persistence = *v;
     }},
    {"version",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       // An unquoted version is accepted only as 5. A fraction such as 5.0 is not an integer, so
       // it goes to Text and is refused as "must be text".
       if (const auto* i = n.as_integer()) {  // written without quotes
         if (i->get() == 5) {
           c.mqtt5 = true;
         } else {
           e.At(n, "version = " + std::to_string(i->get()) +
                       ": the gateway speaks MQTT \"3.1.1\" or \"5\"");
         }
         return;
       }
       if (auto v = Text(e, n, "version")) {
         if (*v == "5" || *v == "3.1.1") {
           c.mqtt5 = *v == "5";
         } else {
           e.At(n, "version = \"" + *v + "\": the gateway speaks MQTT \"3.1.1\" or \"5\"");
         }
       }
     }},
    {"ha_discovery",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = Flag(e, n, "ha_discovery")) c.ha_discovery = *v;
     }},
    {"discovery_prefix",
     [](Errors& e, const toml::node& n, MqttConfig& c) {
       if (auto v = CheckedText(e, n, "discovery_prefix", TopicPrefixProblem)) c.discovery_prefix = *v;
     }},
};

const Key<MetricsConfig> kMetricsKeys[] = {
    {"listen",
     [](Errors& e, const toml::node& n, MetricsConfig& c) {
       // An empty text switches the endpoint off.
       if (const auto* s = n.as_string(); s && s->get().empty()) {
         c.listen.reset();
         return;
       }
       if (auto v = Listen(e, n, "listen")) c.listen = *v;
     }},
};

const Key<ModuleConfig> kModuleKeys[] = {
    {"station",
     [](Errors& e, const toml::node& n, ModuleConfig& c) {
       // Station 0 gets its own message instead of Whole's range message, and only one error is
       // noted for it.
       if (const auto* i = n.as_integer(); i && i->get() == 0) {
         e.At(n, "station 0 reaches every module of the line at once; give the module's own "
                 "address (1..247)");
         return;
       }
       if (auto v = Whole(e, n, "station", 1, 247)) c.station = static_cast<uint8_t>(*v);
     }},
    {"read", [](Errors& e, const toml::node& n, ModuleConfig& c) { c.read = ReadList(e, n); }},
    {"set", [](Errors& e, const toml::node& n, ModuleConfig& c) { c.settable = SetList(e, n); }},
    {"interval",
     [](Errors& e, const toml::node& n, ModuleConfig& c) {
       if (auto v = Seconds(e, n, "interval", 0.001, 86'400.0)) {
         c.interval_us = static_cast<int64_t>(std::llround(*v * 1e6));
       }
     }},
};

// The default read list is temperature at interval 0. After all keys are read, every entry still
// at 0 takes the module's interval, so the order of keys in the table does not matter.
ModuleConfig ReadModule(Errors& e, const toml::table& table) {
  ModuleConfig module;
  module.source_line = Errors::LineOf(table);
  module.read = {PolledParameter{FindParameter("temperature"), 0}};
  ReadKeys<ModuleConfig>(e, table, kModuleKeys, "[[line.module]]", module);
  // Plain names are read at the module's interval, wherever `interval` stands in the table.
  for (PolledParameter& entry : module.read) {
    // For example, interval = 60 with read = ["temperature", { name = "sensor-type", interval =
    // 3600 }] polls temperature every 60'000'000 µs and sensor-type every 3'600'000'000 µs.
    if (entry.interval_us == 0) entry.interval_us = module.interval_us;
  }
  // A module without a station is still returned, so the line can report its other problems. The
  // missing station itself is an error.
  if (!table.contains("station")) {
    e.At(table, "[[line.module]] needs station = N, the module's address (1..247)");
  }
  return module;
}

const Key<LineConfig> kLineKeys[] = {
    {"name",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = CheckedText(e, n, "name", TopicSegmentProblem)) c.name = *v;
     }},
    {"port",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = CheckedText(e, n, "port", LinePortProblem)) c.port = *v;
     }},
    {"baud",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       // A value that is not a whole number and a rate the module does not support get the same
       // message, which lists the allowed rates.
       const auto* i = n.as_integer();
       if (!i || !IsModuleRate(i->get())) {
         e.At(n, "baud must be one of the module's rates: " + ModuleRatesText());
         return;
       }
       c.link.baud = static_cast<int32_t>(i->get());
     }},
    {"parity",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       // The text is looked up among the entries of the parity parameter, and the entry's code is
       // converted by ParityOfCode. Text that is missing or unknown gets one message.
       const auto* s = n.as_string();
       const Parameter* parity = FindParameter("parity");
       const Entry* entry = s ? FindEntry(*parity, std::string_view(s->get())) : nullptr;
       if (!entry) {
         e.At(n, "parity must be \"none\", \"odd\" or \"even\"");
         return;
       }
       c.link.parity = master::ParityOfCode(entry->code);
     }},
    {"stop_bits",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       // Accepts a whole number or a fraction and compares it exactly; 1.5 is exactly
       // representable, so stop_bits = 1.5 matches. Any other kind leaves `bits` at 0 and is
       // refused.
       double bits = 0;
       if (const auto* i = n.as_integer()) bits = static_cast<double>(i->get());
       if (const auto* f = n.as_floating_point()) bits = f->get();
       if (bits == 1.0) {
         c.link.stop = master::StopSize::One;
       } else if (bits == 1.5) {
         c.link.stop = master::StopSize::OneAndHalf;
       } else if (bits == 2.0) {
         c.link.stop = master::StopSize::Two;
       } else {
         e.At(n, "stop_bits must be 1, 1.5 or 2");
       }
     }},
    {"gap_ms",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "gap_ms", 0, 10'000)) c.gap_ms = static_cast<int>(*v);
     }},
    {"timeout_ms",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "timeout_ms", 1, 60'000)) c.timeout_ms = static_cast<int>(*v);
     }},
    {"share",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Listen(e, n, "share")) c.share = *v;
     }},
    {"share_clients",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "share_clients", 1, 64)) c.share_clients = static_cast<int>(*v);
     }},
    {"share_idle_ms",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "share_idle_ms", 100, 86'400'000)) {
         c.share_idle_ms = static_cast<int>(*v);
       }
     }},
    {"modbus_tcp",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Listen(e, n, "modbus_tcp")) c.modbus_tcp = *v;
     }},
    {"modbus_tcp_clients",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "modbus_tcp_clients", 1, 64)) {
         c.modbus_tcp_clients = static_cast<int>(*v);
       }
     }},
    {"modbus_tcp_idle_ms",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Whole(e, n, "modbus_tcp_idle_ms", 100, 86'400'000)) {
         c.modbus_tcp_idle_ms = static_cast<int>(*v);
       }
     }},
    {"modbus_tcp_writes",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       // Only "set" and "all" are accepted, and the choice is stored as a single flag that is true
       // for "all".
       const auto* s = n.as_string();
       if (!s || (s->get() != "set" && s->get() != "all")) {
         e.At(n, "modbus_tcp_writes must be \"set\" (what each module's set = [...] opens, the "
                 "default) or \"all\"");
         return;
       }
       c.modbus_tcp_all_writes = s->get() == "all";
     }},
    {"modbus_tcp_cache",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       if (auto v = Flag(e, n, "modbus_tcp_cache")) c.modbus_tcp_cache = *v;
     }},
    {"module",
     [](Errors& e, const toml::node& n, LineConfig& c) {
       // The array-of-tables check guarantees that each element's as_table is non-null when it is
       // passed to ReadModule.
       const auto* modules = n.as_array();
       if (!modules || !modules->is_array_of_tables()) {
         e.At(n, "module must be written as [[line.module]] tables");
         return;
       }
       for (const toml::node& m : *modules) c.modules.push_back(ReadModule(e, *m.as_table()));
     }},
};

// Keys are read first, then the required keys name, port and module are checked, and then stations
// are checked for duplicates within this line.
LineConfig ReadLine(Errors& e, const toml::table& table) {
  LineConfig line;
  line.source_line = Errors::LineOf(table);
  ReadKeys<LineConfig>(e, table, kLineKeys, "[[line]]", line);
  if (!table.contains("name")) e.At(table, "[[line]] needs name = \"...\" (used in topics)");
  if (!table.contains("port")) {
    e.At(table, "[[line]] needs port = \"/dev/ttyUSB0\" (a device, tcp://, rfc2217:// or modbus-tcp://)");
  }
  if (!table.contains("module")) {
    e.At(table, "[[line]] has no [[line.module]]: nothing to poll on it");
  }
  std::map<uint8_t, int> stations;
  for (const ModuleConfig& module : line.modules) {
    // Modules whose station is still 0 are left out of the duplicate check; a missing station was
    // already reported by ReadModule.
    if (module.station == 0) continue;
    const auto [at, fresh] = stations.emplace(module.station, module.source_line);
    if (!fresh) {
      e.At(module.source_line, "station " + std::to_string(module.station) +
                                   " is already on this line (line " +
                                   std::to_string(at->second) + ")");
    }
  }
  return line;
}

// Names, ports and listening addresses that two sections may not share.
void CheckAcrossLines(Errors& e, const GatewayConfig& config, int metrics_line) {
  std::map<std::string, int> names;
  std::map<std::string, int> ports;
  std::map<std::string, int> listens;
  // The metrics address is entered first, so a line that reuses it is reported against the
  // [metrics] line.
  if (config.metrics.listen) listens.emplace(config.metrics.listen->Text(), metrics_line);
  auto once = [&e](std::map<std::string, int>& seen, const std::string& key, int line,
                   const std::string& what) {
    // An empty name or port is skipped, since a missing key has already been reported for that
    // line.
    if (key.empty()) return;
    const auto [at, fresh] = seen.emplace(key, line);
    if (!fresh) {
      e.At(line, what + " is already used at line " + std::to_string(at->second));
    }
  };
  for (const LineConfig& line : config.lines) {
    once(names, line.name, line.source_line, "line name \"" + line.name + "\"");
    once(ports, line.port, line.source_line, "port \"" + line.port + "\"");
    // share and modbus_tcp share one map, so giving both the same address on one line is also
    // caught.
    for (const auto& door : {line.share, line.modbus_tcp}) {
      if (door) once(listens, door->Text(), line.source_line, "listening address " + door->Text());
    }
  }
}

}  // namespace

std::string ListenAddress::Text() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Matched on the parameter's id. SetList's wildcard never adds these seven; they open only when
// named one by one.
bool IsLineOrIdentityParameter(const Parameter& param) {
  static constexpr std::array<std::string_view, 7> kClosed = {
      "address-baud", "baud", "parity", "stop-bits", "reset-comm", "restart", "setup-mode"};
  return std::find(kClosed.begin(), kClosed.end(), param.id) != kClosed.end();
}

ConfigResult ParseConfig(std::string_view text, std::string_view source) {
  Errors e;
  toml::table root;
  // A TOML syntax error ends the reading at once, with one error at the line toml++ reports. No
  // section is read after it.
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& error) {
    e.At(static_cast<int>(error.source().begin.line), std::string(error.description()));
    return e.Take();
  }

  GatewayConfig config;
  int metrics_line = 0;
  for (const auto& [name, node] : root) {
    const std::string key(name.str());
    const int line = Errors::LineOf(node);
    if (key == "gateway" || key == "mqtt" || key == "metrics") {
      const auto* table = node.as_table();
      if (!table) {
        e.At(line, key + " must be a section [" + key + "]");
        continue;
      }
      if (key == "gateway") {
        ReadKeys<GatewayConfig>(e, *table, kGatewayKeys, "[gateway]", config);
      } else if (key == "mqtt") {
        // The section is read into its own MqttConfig first, so the checks that need both broker
        // and password_file with username see the whole section.
        MqttConfig mqtt;
        ReadKeys<MqttConfig>(e, *table, kMqttKeys, "[mqtt]", mqtt);
        if (!table->contains("broker")) {
          e.At(line, "[mqtt] needs broker = \"tcp://HOST:1883\" (or leave [mqtt] out)");
        }
        if (!mqtt.password_file.empty() && mqtt.username.empty()) {
          e.At(line, "[mqtt] has password_file but no username");
        }
        config.mqtt = mqtt;
      } else {
        // Kept so that CheckAcrossLines can report a clash with the metrics address at the
        // [metrics] line.
        metrics_line = line;
        ReadKeys<MetricsConfig>(e, *table, kMetricsKeys, "[metrics]", config.metrics);
      }
    } else if (key == "line") {
      const auto* lines = node.as_array();
      if (!lines || !lines->is_array_of_tables()) {
        e.At(line, "line must be written as [[line]] tables");
        continue;
      }
      // Lines are read in file order, and each one's modules are read inside ReadLine.
      for (const toml::node& l : *lines) config.lines.push_back(ReadLine(e, *l.as_table()));
    } else {
      e.At(line, "unknown key \"" + key + "\" (known: [gateway], [mqtt], [metrics], [[line]])");
    }
  }
  if (config.lines.empty() && e.Empty()) e.At(0, "no [[line]]: nothing to poll");
  // Runs even after earlier errors, so every clash is reported in the same run.
  CheckAcrossLines(e, config, metrics_line);
  if (!e.Empty()) return e.Take();
  return config;
}

ConfigResult LoadConfig(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::vector<ConfigError>{{0, std::string("cannot be read: ") + std::strerror(errno)}};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseConfig(text.str(), path);
}

std::string ErrorLine(std::string_view path, const ConfigError& error) {
  std::string text(path);
  if (error.line > 0) text += ":" + std::to_string(error.line);
  return text + ": " + error.text;
}

}  // namespace tqm::gateway
