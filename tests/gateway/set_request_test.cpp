// Remote sets and gets judged before anything is sent: the allowlist of each module, the
// parameters that change the line or the module's identity, the payload as one value or a
// refusal, and a get of any readable parameter of a configured module.

#include "gateway/set_request.h"

#include <gtest/gtest.h>

namespace tqm::gateway {
namespace {

// Builds one line, "hall-a", which is line index 0. Station 3 may be set only for the three listed
// parameters, station 4 lists "*", and station 5 has no set list, so the tests below refuse every
// set to it.
GatewayConfig Plant() {
  const ConfigResult parsed = ParseConfig(R"(
[mqtt]
broker = "tcp://127.0.0.1:1883"
[[line]]
name = "hall-a"
port = "/dev/ttyUSB0"
[[line.module]]
station = 3
set = ["sensor-calibration", "sensor-type", "restart"]
[[line.module]]
station = 4
set = ["*"]
[[line.module]]
station = 5
)");
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // If parsing fails, the std::get below throws bad_variant_access and the test stops there.
  EXPECT_TRUE(std::holds_alternative<GatewayConfig>(parsed));
  return std::get<GatewayConfig>(parsed);
}

// Gives the refusal's reason, or an empty string when the set was accepted. Used both as a failure
// message and as the text that the refusal tests search.
std::string Refusal(const std::variant<ValidSet, SetRefusal>& judged) {
  if (const auto* r = std::get_if<SetRefusal>(&judged)) return r->reason;
  return "";
}

// Payloads come in several forms: a bare number, a JSON object with "value", quoted or bare text,
// and empty for a command. Tenths are scaled by ten, so "1.5" becomes 15 and "-12.8" becomes -128,
// which is the lower bound of the range. Station 4's wildcard admits auto-send-interval and
// de-lead.
TEST(SetRequest, AListedParameterWithAValidValueIsWritten) {
  const GatewayConfig plant = Plant();
  const struct {
    const char* station;
    const char* param;
    const char* payload;
    Value value;
  } rows[] = {
      {"3", "sensor-calibration", "1.5", TenthsValue{15}},
      {"3", "sensor-calibration", "-12.8", TenthsValue{-128}},
      {"3", "sensor-calibration", "{\"value\": 0.5}", TenthsValue{5}},
      {"3", "sensor-type", "\"k\"", EntryValue{0x10}},
      {"3", "sensor-type", "K", EntryValue{0x10}},
      {"3", "restart", "", ActionValue{}},
      {"4", "auto-send-interval", "2.5", TenthsValue{25}},
      {"4", "de-lead", "120", UnsignedValue{120}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.station) + " " + row.param + " " + row.payload);
    // The final false marks the request as not retained; a retained set is refused in the next
    // test.
    const auto judged = ValidateSet(plant, {"hall-a", row.station, row.param}, row.payload, false);
    ASSERT_TRUE(std::holds_alternative<ValidSet>(judged)) << Refusal(judged);
    const ValidSet& set = std::get<ValidSet>(judged);
    // "hall-a" is the only line, so its index is 0.
    EXPECT_EQ(set.line, 0u);
    EXPECT_EQ(set.param->id, row.param);
    EXPECT_EQ(set.value, row.value);
  }
}

// Each row's "says" is a fragment that must appear somewhere in the reason, not the whole reason.
TEST(SetRequest, EveryOtherSetIsRefusedWithItsReason) {
  const GatewayConfig plant = Plant();
  const struct {
    ModuleTopic topic;
    const char* payload;
    bool retained;
    const char* says;
  } rows[] = {
      {{"hall-b", "3", "sensor-calibration"}, "1", false, "no line \"hall-b\""},
      {{"hall-a", "9", "sensor-calibration"}, "1", false, "no module at station \"9\""},
      {{"hall-a", "03x", "sensor-calibration"}, "1", false, "no module at station \"03x\""},
      {{"hall-a", "3", "colour"}, "1", false, "unknown parameter \"colour\""},
      {{"hall-a", "3", "temperature"}, "1", false, "temperature is read-only"},
      // Not in the module's list.
      {{"hall-a", "3", "auto-send-interval"}, "1", false, "not open to remote writes"},
      {{"hall-a", "5", "sensor-calibration"}, "1", false, "not open to remote writes"},
      // The wildcard does not open the line or the module's identity.
      {{"hall-a", "4", "address-baud"}, "5,9600", false, "changes the line or the module's"},
      {{"hall-a", "4", "parity"}, "even", false, "changes the line"},
      {{"hall-a", "4", "reset-comm"}, "", false, "changes the line"},
      {{"hall-a", "4", "restart"}, "", false, "changes the line"},
      {{"hall-a", "4", "setup-mode"}, "on", false, "changes the line"},
      {{"hall-a", "3", "address-baud"}, "5,9600", false, "changes the line"},
      // Values.
      {{"hall-a", "3", "sensor-calibration"}, "13", false, "13.0 is outside -12.8..12.7"},
      {{"hall-a", "3", "sensor-calibration"}, "1.55", false, "sensor-calibration"},
      {{"hall-a", "3", "sensor-calibration"}, "warm", false, "sensor-calibration"},
      {{"hall-a", "3", "sensor-calibration"}, "[1]", false, "must be a number, a text"},
      {{"hall-a", "3", "sensor-calibration"}, "true", false, "must be a number, a text"},
      {{"hall-a", "3", "sensor-calibration"}, "{\"v\": 1}", false, "must be a number, a text"},
      {{"hall-a", "3", "sensor-type"}, "pt50", false, "sensor-type"},
      {{"hall-a", "3", "restart"}, "now", false, "is a command and takes no value"},
      {{"hall-a", "3", "sensor-calibration"}, "1", true, "retained set would be written again"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.topic.station + " " + row.topic.param + " " + row.payload);
    const std::string reason = Refusal(ValidateSet(plant, row.topic, row.payload, row.retained));
    // If ValidateSet accepted the payload, Refusal gives "", the fragment is not found, and the
    // expectation fails.
    EXPECT_NE(reason.find(row.says), std::string::npos) << reason;
  }
  // One byte over kMaxSetPayload. Though the payload is all digits, the reason checked is its
  // length, not its numeric range.
  const std::string long_payload(kMaxSetPayload + 1, '1');
  EXPECT_NE(Refusal(ValidateSet(plant, {"hall-a", "3", "sensor-calibration"}, long_payload, false))
                .find("bytes long"),
            std::string::npos);
}

// Reads ignore the set allowlist: station 5, with no set list, and address-baud, closed to sets,
// are both read. Commands cannot be read, and a retained get is refused.
TEST(GetRequest, AnyReadableParameterOfAConfiguredModuleIsReadAndNothingElse) {
  const GatewayConfig plant = Plant();
  const struct {
    ModuleTopic topic;
    bool retained;
    const char* says;  // "" : read
  } rows[] = {
      {{"hall-a", "3", "temperature"}, false, ""},   // polled
      {{"hall-a", "5", "sensor-type"}, false, ""},   // not polled: read all the same
      {{"hall-a", "4", "address-baud"}, false, ""},  // closed to sets, open to reads
      {{"hall-a", "3", "restart"}, false, "restart is a command: it cannot be read"},
      {{"hall-a", "3", "colour"}, false, "unknown parameter \"colour\""},
      {{"hall-a", "9", "temperature"}, false, "no module at station \"9\" on line hall-a"},
      {{"hall-a", "x", "temperature"}, false, "no module at station \"x\""},
      {{"hall-b", "3", "temperature"}, false, "no line \"hall-b\""},
      {{"hall-a", "3", "temperature"}, true, "a retained get would be read again"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.topic.station + " " + row.topic.param);
    const auto judged = ValidateGet(plant, row.topic, row.retained);
    // An empty "says" marks a row that must be accepted.
    if (*row.says == '\0') {
      ASSERT_TRUE(std::holds_alternative<ValidGet>(judged)) << std::get<SetRefusal>(judged).reason;
      const ValidGet& get = std::get<ValidGet>(judged);
      EXPECT_EQ(get.line, 0u);
      // The station is checked by turning the parsed number back into text and comparing it with
      // the topic's station string, as with "3" and 3.
      EXPECT_EQ(std::to_string(get.station), row.topic.station);
      EXPECT_EQ(get.param->id, row.topic.param);
    } else {
      ASSERT_TRUE(std::holds_alternative<SetRefusal>(judged));
      EXPECT_NE(std::get<SetRefusal>(judged).reason.find(row.says), std::string::npos)
          << std::get<SetRefusal>(judged).reason;
    }
  }
}

}  // namespace
}  // namespace tqm::gateway
