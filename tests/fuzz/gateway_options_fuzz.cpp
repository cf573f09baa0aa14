// tqm26-gateway's command line, the words split at NUL bytes: any words give options or a
// refusal with its text. Accepted options name one configuration file unless they only ask
// for help or the version, and that file is the one word that is no switch.

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "gateway/gateway_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm::gateway;
  tqm::fuzz::FuzzInput in(data, size);
  const std::vector<std::string> words = in.RestWords(16);

  const auto parsed = ParseGatewayOptions(words);
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    tqm::fuzz::Require(!error->text.empty(), "a refusal says why");
    return 0;
  }
  const GatewayOptions& options = std::get<GatewayOptions>(parsed);
  tqm::fuzz::Require(!options.config.empty() || options.help || options.version,
                     "the program has a file to read unless asked for help or its version");
  if (!options.config.empty()) {
    tqm::fuzz::Require(options.config[0] != '-', "a switch is never taken for the file");
    tqm::fuzz::Require(std::count(words.begin(), words.end(), options.config) >= 1,
                       "the file is a word of the command line");
  }
  const auto given = [&](const char* a, const char* b) {
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return w == a || w == b; });
  };
  tqm::fuzz::Require(options.check == given("--check", "--check") &&
                         options.ha_discovery == given("--ha-discovery", "--ha-discovery") &&
                         options.verbose == given("--verbose", "-v") &&
                         options.help == given("--help", "-h"),
                     "a switch is on exactly when given");
  return 0;
}
