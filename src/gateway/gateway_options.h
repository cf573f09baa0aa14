#pragma once
// The command line of tqm26-gateway: the configuration file and a few switches, read from a
// table; a refusal names what is wrong.

#include <string>
#include <variant>
#include <vector>

namespace tqm::gateway {

struct GatewayOptions {
  std::string config;        // the TOML file
  bool check = false;        // check the file and stop
  bool ha_discovery = false;
  bool verbose = false;      // debug lines too
  bool help = false;
  bool version = false;
};

struct OptionsError {
  std::string text;
};

// `args` without the program's name.
std::variant<GatewayOptions, OptionsError> ParseGatewayOptions(const std::vector<std::string>& args);

std::string GatewayHelpText();
std::string GatewayVersionText();

}  // namespace tqm::gateway
