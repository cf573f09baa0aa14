// What goes to the broker: topics, the JSON of a reading and of a set's result, the reading
// of a set's topic and payload; the password file's permissions; discovery configs.

#include "gateway/mqtt_payloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "gateway/ha_discovery.h"
#include "gateway/log.h"
#include "gateway/password_file.h"
#include "gateway/readings_cache.h"

namespace tqm::gateway {
namespace {

using Json = nlohmann::json;

// Builds a reading of station 3 on line hall-a at one fixed instant, so every expected JSON below
// shares the same time text. `code` only matters for the Exception status.
Reading Sample(std::string_view param, std::optional<Value> value, ReadingStatus status,
               uint8_t code = 0) {
  Reading r;
  r.line = "hall-a";
  r.station = 3;
  r.param = FindParameter(param);
  r.value = value;
  r.status = status;
  r.exception_code = code;
  // The instant is in milliseconds since the epoch, and its last three digits, 589, must survive
  // as the .589 fraction of the UTC time text.
  r.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'773'480'413'589));
  return r;
}

// Each status has its own text, and a reading without a value still carries its parameter's unit
// with a null value. Tenths print as decimals, with -5 giving -0.5, while unsigned values stay
// integers.
TEST(MqttPayloads, AReadingIsItsValueUnitUtcTimeAndStatus) {
  const struct {
    Reading reading;
    const char* json;
  } rows[] = {
      {Sample("temperature", TenthsValue{235}, ReadingStatus::Ok),
       R"({"value":23.5,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"ok"})"},
      {Sample("temperature", TenthsValue{-5}, ReadingStatus::Ok),
       R"({"value":-0.5,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"ok"})"},
      {Sample("id", UnsignedValue{14972}, ReadingStatus::Ok),
       R"({"value":14972,"unit":"","time":"2026-03-14T09:26:53.589Z","status":"ok"})"},
      {Sample("sensor-type", EntryValue{0x10}, ReadingStatus::Ok),
       R"({"value":"k","unit":"","time":"2026-03-14T09:26:53.589Z","status":"ok"})"},
      {Sample("temperature", std::nullopt, ReadingStatus::NoAnswer),
       R"({"value":null,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"no-answer"})"},
      {Sample("temperature", std::nullopt, ReadingStatus::Exception, 2),
       R"({"value":null,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"exception 02"})"},
      {Sample("temperature", std::nullopt, ReadingStatus::SensorError),
       R"({"value":null,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"sensor-error"})"},
      {Sample("temperature", std::nullopt, ReadingStatus::Corrupt),
       R"({"value":null,"unit":"°C","time":"2026-03-14T09:26:53.589Z","status":"corrupt"})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ReadingPayload(row.reading), row.json);
  }
  EXPECT_EQ(ReadingTopic("plant/tqm26", "hall-a", 3, "temperature"),
            "plant/tqm26/hall-a/3/temperature");
  EXPECT_EQ(AvailabilityTopic("tqm26", "hall-a", 3), "tqm26/hall-a/3/availability");
  EXPECT_EQ(GatewayStatusTopic("tqm26", "gw1"), "tqm26/gateway/gw1/status");
  // The three single-level wildcards stand for line, station and parameter, so one subscription
  // per prefix covers every module's sets or gets.
  EXPECT_EQ(SetTopicFilter("plant/tqm26"), "plant/tqm26/+/+/+/set");
  EXPECT_EQ(GetTopicFilter("plant/tqm26"), "plant/tqm26/+/+/+/get");
}

TEST(MqttPayloads, ASetTopicIsReadBackIntoItsParts) {
  // The station comes back as the text of its level, "3", not as a number.
  const auto parts = ParseSetTopic("plant/tqm26", "plant/tqm26/hall-a/3/sensor-type/set");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->line, "hall-a");
  EXPECT_EQ(parts->station, "3");
  EXPECT_EQ(parts->param, "sensor-type");
  // Each of these fails in one way: no set suffix, a level after set, an empty station, another
  // prefix, the prefix not followed by a slash, and a get.
  for (const char* other : {"plant/tqm26/hall-a/3/sensor-type", "plant/tqm26/hall-a/3/x/set/result",
                            "plant/tqm26/hall-a//x/set", "plant/tqm27/hall-a/3/x/set",
                            "plant/tqm26hall-a/3/x/set", "plant/tqm26/a/3/x/get"}) {
    EXPECT_FALSE(ParseSetTopic("plant/tqm26", other)) << other;
  }
  const auto get = ParseGetTopic("plant/tqm26", "plant/tqm26/hall-a/3/sensor-type/get");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->station, "3");
  EXPECT_EQ(get->param, "sensor-type");
  // A get topic is refused when it ends in set, has a level after get, or lacks one of the three
  // middle levels.
  for (const char* other : {"plant/tqm26/hall-a/3/sensor-type/set",
                            "plant/tqm26/hall-a/3/sensor-type/get/result", "plant/tqm26/a/3/get"}) {
    EXPECT_FALSE(ParseGetTopic("plant/tqm26", other)) << other;
  }
}

// A GetOutcome holds whether a read was sent, the reading if one came back, and a reason. With a
// reading, its own time and status are used, and the given time appears only when there is no
// reading.
TEST(MqttPayloads, AGetIsAnsweredWithItsReadingsStatusOrWhyNothingWasSent) {
  Reading silent = Sample("temperature", std::nullopt, ReadingStatus::NoAnswer);
  // A reading's detail becomes the reason field, placed after its time.
  silent.detail = "no answer within 117 ms";
  const struct {
    GetOutcome outcome;
    const char* json;
  } rows[] = {
      {{true, Sample("sensor-type", EntryValue{0x10}, ReadingStatus::Ok), ""},
       R"({"status":"ok","value":"k","unit":"","time":"2026-03-14T09:26:53.589Z"})"},
      {{true, silent, ""},
       R"({"status":"no-answer","value":null,"unit":"°C","time":"2026-03-14T09:26:53.589Z",)"
       R"("reason":"no answer within 117 ms"})"},
      {{true, std::nullopt, "read: device went away"},
       R"({"status":"failed","reason":"read: device went away","time":"T"})"},
      {{false, std::nullopt, "line hall-a is not open"},
       R"({"status":"refused","reason":"line hall-a is not open","time":"T"})"},
  };
  // Status comes first in a get answer, unlike the reading payload, where it comes last.
  for (const auto& row : rows) {
    EXPECT_EQ(GetOutcomePayload(row.outcome, "T"), row.json);
  }
  // Quotes in the reason are JSON-escaped, not dropped.
  EXPECT_EQ(GetRefusedPayload("unknown parameter \"colour\"", "T"),
            R"({"status":"refused","reason":"unknown parameter \"colour\"","time":"T"})");
}

// Surrounding spaces are trimmed, a JSON string is unquoted, bare text is kept as it is, and an
// object with only a value key is unwrapped. An empty payload or null gives an empty but present
// text, while arrays, booleans and objects with other keys give nothing.
TEST(MqttPayloads, ASetPayloadIsOneValueOrNothing) {
  EXPECT_EQ(SetPayloadText("1.5"), "1.5");
  EXPECT_EQ(SetPayloadText(" -3 "), "-3");
  EXPECT_EQ(SetPayloadText("\"k\""), "k");
  EXPECT_EQ(SetPayloadText("k"), "k");
  EXPECT_EQ(SetPayloadText("5,9600"), "5,9600");
  EXPECT_EQ(SetPayloadText("{\"value\": \"5,9600\"}"), "5,9600");
  EXPECT_EQ(SetPayloadText(""), "");
  EXPECT_EQ(SetPayloadText("null"), "");
  EXPECT_FALSE(SetPayloadText("[1, 2]"));
  EXPECT_FALSE(SetPayloadText("false"));
  EXPECT_FALSE(SetPayloadText("{\"value\": 1, \"station\": 2}"));
}

TEST(MqttPayloads, ASetsResultSaysWhatWasSentAndWhy) {
  const Parameter& cal = *FindParameter("sensor-calibration");
  // 15 tenths of the parameter come back as 1.5 with the parameter's unit, and the request text is
  // echoed as it was given.
  const Json ok = Json::parse(SetOutcomePayload(cal, {true, TenthsValue{15}, std::nullopt, {}},
                                                "1.5", "T"));
  EXPECT_EQ(ok["status"], "ok");
  EXPECT_EQ(ok["value"], 1.5);
  EXPECT_EQ(ok["unit"], "°C");
  EXPECT_EQ(ok["request"], "1.5");
  // A failure after sending reports sent as true and gives the failure's own text as the reason.
  const Json failed = Json::parse(SetOutcomePayload(
      cal,
      {true, std::nullopt,
       master::ModuleFailure{master::ModuleFault::NoAnswer, "no answer within 117 ms"}, {}},
      "1.5", "T"));
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["sent"], true);
  EXPECT_EQ(failed["reason"], "no answer within 117 ms");
  // Raw bytes as the request must still produce a payload that parses as JSON.
  const Json refused = Json::parse(SetRefusedPayload("\xff\xfe", "unknown parameter", "T"));
  EXPECT_EQ(refused["status"], "refused");
  EXPECT_EQ(refused["reason"], "unknown parameter");
}

// Only the first line of the file is the password. Mode 0640 is accepted, 0644 is refused with a
// message naming the mode, and a missing file is a refusal too.
TEST(PasswordFile, OneOthersMayReadIsRefusedLikeAnSshKey) {
  char path[] = "/tmp/tqm26-password-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "s3cret\nrest\n", 12), 12);
  ::close(fd);
  ::chmod(path, 0640);
  auto read = ReadPasswordFile(path);
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "s3cret");
  ::chmod(path, 0644);
  read = ReadPasswordFile(path);
  ASSERT_TRUE(std::holds_alternative<PasswordRefusal>(read));
  EXPECT_NE(std::get<PasswordRefusal>(read).text.find("may be read by others (mode 0644)"),
            std::string::npos);
  std::remove(path);
  EXPECT_TRUE(std::holds_alternative<PasswordRefusal>(ReadPasswordFile(path)));
}

// Group read and write bits are accepted, and any bit for others is refused. The refusal names the
// mode in four octal digits and suggests chmod o-rw on the path mkstemp filled in.
TEST(PasswordFile, ItsModeAloneIsJudgedAsTheStartWouldJudgeIt) {
  char path[] = "/tmp/tqm26-password-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const struct {
    mode_t mode;
    const char* refused;  // what the refusal names; null: taken
  } cases[] = {{0600, nullptr}, {0640, nullptr}, {0660, nullptr},
               {0644, "(mode 0644)"}, {0602, "(mode 0602)"}, {0604, "(mode 0604)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(::chmod(path, c.mode), 0);
    const auto refusal = PasswordFileModeRefusal(path);
    ASSERT_EQ(refusal.has_value(), c.refused != nullptr);
    if (!refusal) continue;
    EXPECT_NE(refusal->text.find(c.refused), std::string::npos) << refusal->text;
    EXPECT_NE(refusal->text.find(std::string("chmod o-rw ") + path), std::string::npos);
  }
  std::remove(path);
  // A file that is not there is the start's to report.
  EXPECT_FALSE(PasswordFileModeRefusal(path));
}

// One module on hall-a reads two parameters. The snapshot keeps them in configuration order, with
// a numeric copy only where the value is a number.
TEST(ReadingsCache, AnOfflineModulesValuesLeaveTheCache) {
  const auto parsed = ParseConfig(
      "[[line]]\nname = \"hall-a\"\nport = \"/dev/ttyS0\"\n[[line.module]]\nstation = 3\n"
      "read = [\"temperature\", \"sensor-type\"]\n");
  ReadingsCache cache(std::get<GatewayConfig>(parsed));
  cache.OnAvailability("hall-a", 3, true);
  cache.OnReading(Sample("temperature", TenthsValue{235}, ReadingStatus::Ok));
  cache.OnReading(Sample("sensor-type", EntryValue{0x10}, ReadingStatus::Ok));
  // Round trips are given in microseconds, 18'000 and 117'000, and are counted per outcome text
  // and per time bucket of the line.
  cache.OnRequest("hall-a", "ok", 18'000);
  cache.OnRequest("hall-a", "no-answer", 117'000);
  CacheSnapshot snapshot = cache.Snapshot();
  ASSERT_EQ(snapshot.readings.size(), 2u);
  EXPECT_EQ(snapshot.readings[0].number, 23.5);
  EXPECT_FALSE(snapshot.readings[1].number);  // an entry is no number
  EXPECT_EQ(snapshot.lines[0].requests["ok"], 1u);
  EXPECT_EQ(snapshot.lines[0].round_trip_buckets[2], 1u);  // 18 ms: up to 20 ms
  EXPECT_EQ(snapshot.lines[0].round_trip_buckets[5], 1u);  // 117 ms: up to 200 ms
  EXPECT_TRUE(snapshot.lines[0].online[3]);

  // Going offline clears the module's numbers and its online flag, while the readings themselves
  // stay in the snapshot.
  cache.OnAvailability("hall-a", 3, false);
  snapshot = cache.Snapshot();
  EXPECT_FALSE(snapshot.readings[0].number);
  EXPECT_FALSE(snapshot.lines[0].online[3]);
  // A module or parameter the configuration does not have is not kept.
  Reading stray = Sample("temperature", TenthsValue{1}, ReadingStatus::Ok);
  // Station 99 is not configured, so its reading is dropped and the count stays at the configured
  // two.
  stray.station = 99;
  cache.OnReading(stray);
  EXPECT_EQ(cache.Snapshot().readings.size(), 2u);
}

// There is one discovery message per configured reading, and state topics use the configured
// prefix, plant. The second availability entry is the gateway's status topic, and the device
// identifier joins gw1, the line and the station.
TEST(HaDiscovery, EachReadingIsASensorOfItsModulesDevice) {
  const auto parsed = ParseConfig(
      "[mqtt]\nbroker = \"tcp://b:1883\"\nprefix = \"plant\"\n"
      "[[line]]\nname = \"hall-a\"\nport = \"/dev/ttyS0\"\n[[line.module]]\nstation = 3\n"
      "read = [\"temperature\", \"sensor-type\"]\n");
  const auto messages = DiscoveryMessages(std::get<GatewayConfig>(parsed), "gw1");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].topic, "homeassistant/sensor/tqm26_gw1/hall-a_3_temperature/config");
  const Json config = Json::parse(messages[0].payload);
  EXPECT_EQ(config["state_topic"], "plant/hall-a/3/temperature");
  EXPECT_EQ(config["unit_of_measurement"], "°C");
  EXPECT_EQ(config["device_class"], "temperature");
  EXPECT_EQ(config["availability"][1]["topic"], "plant/gateway/gw1/status");
  EXPECT_EQ(config["device"]["identifiers"][0], "tqm26_gw1_hall-a_3");
  const Json entry = Json::parse(messages[1].payload);
  // For sensor-type, neither unit_of_measurement nor state_class is written.
  EXPECT_FALSE(entry.contains("unit_of_measurement"));
  EXPECT_FALSE(entry.contains("state_class"));
}

// Newline, carriage return and escape in logged text are written as \xHH with upper-case hex, so
// one Notice stays one line whatever text it carries.
TEST(GatewayLog, TextFromOutsideCannotForgeALineOfItsOwn) {
  // A set's topic, payload and an MQTT 5 sender's properties reach the log as they came.
  MemoryLog log;
  log.Notice("set refused, nothing sent: tqm26/a/1/x/set \"1\n<3>error: forged\r\x1b[2J\"");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0],
            "set refused, nothing sent: tqm26/a/1/x/set \"1\\x0A<3>error: forged\\x0D\\x1B[2J\"");
  EXPECT_EQ(OneLine("23.5 °C, ok"), "23.5 °C, ok");  // UTF-8 stays as it is
}

}  // namespace
}  // namespace tqm::gateway
