// The gateway's configuration file: any text is either accepted whole or refused with every
// error at a line of the file, and nothing is thrown. An accepted configuration holds what
// the gateway relies on (named lines with modules at stations 1..247, readable readings,
// writable sets), opens a door only where the file says so (a listener beyond loopback, a
// line or identity parameter open to remote sets), and reads the same every time.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <variant>

#include "fuzz_input.h"
#include "gateway/config.h"

namespace {

using namespace tqm;
using namespace tqm::gateway;

// Treats an address as loopback when its host is kLoopback, "::1" or the name localhost, and as
// leaving the machine for any other host.
bool IsLoopback(const ListenAddress& address) {
  return address.host == kLoopback || address.host == "::1" || address.host == "localhost";
}

// Whether the `set` array of the module table names `id` itself (not through "*").
bool SetNames(const toml::table& module, std::string_view id) {
  // A missing `set` key, or one that is not an array, gives false, so the parameter counts as not
  // named. Entries that are not strings are passed over rather than refused.
  const auto* list = module["set"].as_array();
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [&](const toml::node& n) {
    const auto* text = n.as_string();
    return text && text->get() == id;
  });
}

}  // namespace

// The whole input is the configuration text, and no bytes are taken for choices first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::string_view text = in.RestText();
  const int last_line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;

  const ConfigResult result = ParseConfig(text);
  // Parsing the same text twice must give equal results, so a difference between the two fails the
  // run.
  fuzz::Require(ParseConfig(text) == result, "a file reads the same every time");
  if (const auto* errors = std::get_if<std::vector<ConfigError>>(&result)) {
    fuzz::Require(!errors->empty(), "a refused file names at least one error");
    int previous = 0;
    for (const ConfigError& error : *errors) {
      fuzz::Require(!error.text.empty(), "an error says what is wrong");
      fuzz::Require(error.line >= 0 && error.line <= last_line, "an error is at a line of the file");
      fuzz::Require(error.line >= previous, "errors are listed in line order");
      previous = error.line;
    }
    return 0;
  }

  // Reached only when the file was accepted, so the variant holds a GatewayConfig here.
  const GatewayConfig& config = std::get<GatewayConfig>(result);
  // What was accepted came from a file toml++ reads on its own too.
  toml::table root;
  // Reparsing with toml++ gives the raw tables that the parsed configuration is compared against.
  // A parse_error here means ParseConfig accepted text that toml++ refuses.
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error&) {
    fuzz::Fail("an accepted file is TOML");
  }
  // as_array gives null when [[line]] is absent or not an array, and the check below refuses that.
  // Further down, entry i of this array is paired with lines[i].
  const toml::array* line_tables = root["line"].as_array();
  fuzz::Require(!config.lines.empty() && line_tables && line_tables->size() == config.lines.size(),
                "an accepted file has each of its [[line]] tables, and at least one");

  // A metrics listener beyond loopback must come from an explicit metrics.listen key, so no
  // default listens beyond the machine.
  if (config.metrics.listen && !IsLoopback(*config.metrics.listen)) {
    fuzz::Require(static_cast<bool>(root["metrics"]["listen"]),
                  "the metrics endpoint leaves loopback only where the file names an address");
  }
  if (config.mqtt) {
    fuzz::Require(!config.mqtt->broker.empty(), "a broker section names its broker");
    // Certificate checking may be off only where the file has a verify_certificate key. The key's
    // value is not compared here.
    fuzz::Require(config.mqtt->verify_certificate || static_cast<bool>(root["mqtt"]["verify_certificate"]),
                  "the broker's certificate is checked unless the file says otherwise");
  }

  std::set<std::string> names;
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    const LineConfig& line = config.lines[i];
    // Each [[line]] entry is taken as a table. The size check above ties the order of the tables
    // to the order of the lines.
    const toml::table& table = *(*line_tables)[i].as_table();
    fuzz::Require(!line.name.empty() && !line.port.empty(), "a line has a name and a port");
    fuzz::Require(names.insert(line.name).second, "line names are unique");
    fuzz::Require(std::all_of(line.name.begin(), line.name.end(),
                              [](char c) {
                                // The cast to unsigned char keeps bytes above 127 from reaching
                                // isalnum as negative values. Only letters, digits, '-' and '_'
                                // pass, so "a/b" or "a b" fails.
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' ||
                                       c == '_';
                              }),
                  "a line's name is fit for a topic segment");
    fuzz::Require(line.share_clients >= 1 && line.share_idle_ms > 0,
                  "a shared line takes a bounded number of clients and drops silent ones");
    // A shared line needs a share key in its table, whatever that key's value.
    if (line.share) {
      fuzz::Require(static_cast<bool>(table["share"]), "a line is shared only where the file says so");
    }
    fuzz::Require(!line.modules.empty(), "a line has modules to poll");
    fuzz::Require(table["module"].as_array() &&
                      table["module"].as_array()->size() == line.modules.size(),
                  "each [[line.module]] is a module");
    // Stations are checked for repeats within one line only, so two lines may both use station 1.
    std::set<uint8_t> stations;
    for (std::size_t m = 0; m < line.modules.size(); ++m) {
      const ModuleConfig& module = line.modules[m];
      const toml::table& module_table = *(*table["module"].as_array())[m].as_table();
      fuzz::Require(module.station >= 1 && module.station <= 247, "a station is 1..247");
      fuzz::Require(stations.insert(module.station).second, "a station is once on its line");
      fuzz::Require(!module.read.empty(), "a module has something to read");
      // Intervals are in microseconds, so 1000 is one millisecond, and an interval of 999 fails.
      fuzz::Require(module.interval_us >= 1000, "an interval is at least a millisecond");
      for (const PolledParameter& polled : module.read) {
        fuzz::Require(polled.param && polled.param->readable, "what is read can be read");
        fuzz::Require(polled.interval_us >= 1000,
                      "a parameter's interval is at least a millisecond");
      }
      for (const Parameter* p : module.settable) {
        fuzz::Require(p && p->writable, "what may be set can be written");
        // The test reads the module's own `set` array. A line or identity parameter made settable
        // only through a "*" entry therefore fails this check.
        if (IsLineOrIdentityParameter(*p)) {
          fuzz::Require(SetNames(module_table, p->id),
                        "a line or identity parameter is open to sets only where set names it");
        }
      }
    }
  }
  return 0;
}
