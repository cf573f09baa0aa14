/*
 * Reads tqm26-gateway's command line against one table of switches, which also writes the option
 * lines of the help text, so a switch added to the table is both accepted and listed. Any other
 * argument starting with '-' is refused, and exactly one that does not names the configuration
 * file.
 */
#include "gateway/gateway_options.h"

#include <algorithm>
#include <iterator>

#include "tqm_version.h"

namespace tqm::gateway {
namespace {

// One row: long name, a short alias (empty for none), the bool member it sets, and its help line.
struct Switch {
  std::string_view name;
  std::string_view alias;
  bool GatewayOptions::*field;
  std::string_view help;
};

constexpr Switch kSwitches[] = {
    {"--check", "", &GatewayOptions::check,
     "check FILE and stop: every error with its line, exit 1; no port or network is touched"},
    {"--ha-discovery", "", &GatewayOptions::ha_discovery,
     "publish Home Assistant discovery configs for every reading (as ha_discovery = true)"},
    {"--verbose", "-v", &GatewayOptions::verbose, "log debug lines too"},
    {"--help", "-h", &GatewayOptions::help, "this text"},
    {"--version", "", &GatewayOptions::version, "the version"},
};

}  // namespace

std::variant<GatewayOptions, OptionsError> ParseGatewayOptions(const std::vector<std::string>& args) {
  GatewayOptions options;
  for (const std::string& arg : args) {
    const auto row = std::find_if(std::begin(kSwitches), std::end(kSwitches), [&](const Switch& s) {
      // An empty alias never matches, so an empty argument is not taken for a switch.
      return arg == s.name || (!s.alias.empty() && arg == s.alias);
    });
    if (row != std::end(kSwitches)) {
      // A repeated switch just sets its bool again.
      options.*(row->field) = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return OptionsError{"unknown option " + arg};
    } else if (!options.config.empty()) {
      return OptionsError{"one configuration file only (" + options.config + " and " + arg + ")"};
    } else {
      options.config = arg;
    }
  }
  // Help and version need no file: "-h" alone parses.
  if (options.config.empty() && !options.help && !options.version) {
    return OptionsError{"the configuration file is missing"};
  }
  return options;
}

std::string GatewayHelpText() {
  std::string text =
      "Usage: tqm26-gateway [OPTIONS] FILE\n"
      "Polls every TQM26 module of a plant without end, on every line at once, and hands the\n"
      "readings to an MQTT broker and a Prometheus endpoint; takes remote sets and shares\n"
      "each line with the window and tqm26-cli. FILE is the TOML configuration (see the\n"
      "README, section \"Plant-wide monitoring\", and the example\n"
      "/usr/share/doc/tqm26-tool/examples/gateway.toml).\n"
      "\n"
      "Options:\n";
  for (const Switch& s : kSwitches) {
    std::string names(s.name);
    // The alias goes first: "-v, --verbose".
    if (!s.alias.empty()) names = std::string(s.alias) + ", " + names;
    // Padded to 20 columns with at least two spaces: "-v, --verbose" (13) becomes 20 wide, a
    // 19-character name 21.
    names.resize(std::max<std::size_t>(names.size() + 2, 20), ' ');
    text += "  " + names + std::string(s.help) + "\n";
  }
  text +=
      "\n"
      "Signals: SIGHUP reads FILE again (a file with errors is refused and the running\n"
      "configuration kept); SIGTERM and SIGINT stop within 2 s, handing the broker what it\n"
      "can. Under systemd it reports readiness and answers the watchdog (Type=notify).\n"
      "\n"
      "Defaults: the metrics endpoint listens at 127.0.0.1:9726 and a shared line only on\n"
      "loopback unless the configuration names another address; remote sets are refused\n"
      "unless the module's set = [...] lists the parameter; TLS verifies the broker.\n"
      "\n"
      "Exit status: 0 when stopped by a signal or the file checks out, 1 for a bad command\n"
      "line or configuration, 2 when a listener or the broker client cannot start.\n";
  return text;
}

std::string GatewayVersionText() {
  return build::VersionText("tqm26-gateway");
}

}  // namespace tqm::gateway
