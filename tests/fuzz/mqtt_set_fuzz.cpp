// A set from the broker: any topic and payload give either one valid write or a refusal with
// its reason, and nothing is thrown. A write only ever reaches a configured module, a
// parameter its `set` list opens (a line or identity parameter only where named, never
// through the wildcard), with one value the module takes, from a short payload that was not
// retained; and the value written reads back as itself.

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_input.h"
#include "gateway/config.h"
#include "gateway/mqtt_payloads.h"
#include "gateway/set_request.h"

namespace {

using namespace tqm;
using namespace tqm::gateway;

// Station 3 opens everything the wildcard opens, station 5 names the address and baud
// rate and one value, station 7 opens nothing.
constexpr std::string_view kConfig = R"(
[mqtt]
broker = "tcp://127.0.0.1:1883"
[[line]]
name = "hall-a"
port = "/dev/ttyUSB0"
[[line.module]]
station = 3
set = ["*"]
[[line.module]]
station = 5
set = ["address-baud", "auto-send-interval"]
[[line]]
name = "hall-b"
port = "tcp://127.0.0.1:4001"
[[line.module]]
station = 7
)";

const GatewayConfig& Config() {
  static const GatewayConfig config = [] {
    const ConfigResult result = ParseConfig(kConfig);
    if (!std::holds_alternative<GatewayConfig>(result)) fuzz::Fail("the fixed configuration reads");
    return std::get<GatewayConfig>(result);
  }();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const bool retained = in.Byte() & 1;
  // The topic, then the payload after the first NUL.
  const std::string_view rest = in.RestText();
  const std::size_t cut = rest.find('\0');
  const std::string_view topic_text = rest.substr(0, cut);
  const std::string_view payload =
      cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);

  const auto topic = ParseSetTopic("tqm26", topic_text);
  if (!topic) {
    fuzz::Require(topic_text.size() < 4 || topic_text.substr(topic_text.size() - 4) != "/set" ||
                      topic_text.substr(0, 6) != "tqm26/" ||
                      std::count(topic_text.begin(), topic_text.end(), '/') != 4 ||
                      topic_text.find("//") != std::string_view::npos,
                  "a topic of the set form is read");
    return 0;
  }
  fuzz::Require("tqm26/" + topic->line + "/" + topic->station + "/" + topic->param + "/set" ==
                    topic_text,
                "a set topic's parts make the topic");

  const GatewayConfig& config = Config();
  const auto outcome = ValidateSet(config, *topic, payload, retained);
  if (const auto* refusal = std::get_if<SetRefusal>(&outcome)) {
    fuzz::Require(!refusal->reason.empty(), "a refusal says why");
    return 0;
  }
  const ValidSet& set = std::get<ValidSet>(outcome);
  fuzz::Require(!retained, "a retained set is never written");
  fuzz::Require(payload.size() <= kMaxSetPayload, "a long payload is never written");
  fuzz::Require(set.line < config.lines.size() && config.lines[set.line].name == topic->line,
                "a set goes to the line its topic names");
  const auto& modules = config.lines[set.line].modules;
  const auto module = std::find_if(modules.begin(), modules.end(),
                                   [&](const ModuleConfig& m) { return m.station == set.station; });
  const std::size_t digits = topic->station.find_first_not_of('0');
  fuzz::Require(module != modules.end() && digits != std::string::npos &&
                    std::to_string(set.station) == topic->station.substr(digits),
                "a set goes to the configured module its topic names");
  fuzz::Require(set.param && set.param->id == topic->param &&
                    std::find(module->settable.begin(), module->settable.end(), set.param) !=
                        module->settable.end(),
                "a set writes only a parameter its module opens");
  if (IsLineOrIdentityParameter(*set.param)) {
    fuzz::Require(set.station == 5, "a line or identity parameter only where set names it");
  }
  fuzz::Require(std::holds_alternative<RegisterBytes>(Encode(*set.param, set.value)),
                "a set's value encodes for the module");
  std::string written = FormatValue(*set.param, set.value);
  const std::string unit = " " + std::string(set.param->unit);
  if (!set.param->unit.empty() && written.ends_with(unit)) written.resize(written.size() - unit.size());
  const ParseResult again = ParseValue(*set.param, written);
  const auto* value = std::get_if<Value>(&again);
  fuzz::Require(value && *value == set.value, "the value written reads back as itself");
  return 0;
}
