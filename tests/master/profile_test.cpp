// The JSON profile of a module's settings: read back in applying order, written as dump
// writes it, and applied to a simulated module on virtual time.

#include "master/profile.h"

#include <gtest/gtest.h>

#include "fake_line.h"
#include "master/exchange.h"

namespace tqm::master {
namespace {

constexpr LinkSettings k9600{};

std::vector<std::string_view> Ids(const std::vector<ProfileSetting>& settings) {
  std::vector<std::string_view> ids;
  for (const ProfileSetting& s : settings) ids.push_back(s.param->id);
  return ids;
}

// Of the seven keys, temperature and id land in skipped, in the order the text gives them. The
// other five come out with parity, stop-bits and address-baud after the rest, whatever their place
// in the JSON.
TEST(Profile, ReadsWritableSettingsWithTheLineSettingsLast) {
  const auto parsed = ParseProfile(R"({"tqm26-profile": 1, "parameters": {
      "address-baud": "5,19200", "temperature": 23.5, "parity": "even",
      "sensor-calibration": -1.5, "stop-bits": "2", "sensor-type": "k", "id": 4660}})");
  ASSERT_TRUE(std::holds_alternative<Profile>(parsed)) << std::get<ProfileRefusal>(parsed).text;
  const Profile& profile = std::get<Profile>(parsed);
  EXPECT_EQ(Ids(profile.settings),
            (std::vector<std::string_view>{"sensor-calibration", "sensor-type", "parity",
                                           "stop-bits", "address-baud"}));
  EXPECT_EQ(profile.skipped, (std::vector<std::string>{"temperature", "id"}));
  // Calibration is held in tenths: -1.5 becomes TenthsValue{-15}.
  EXPECT_EQ(profile.settings[0].value, Value(TenthsValue{-15}));
}

// Each reason only has to appear inside the refusal text. The last row checks just that the text
// names the parameter.
TEST(Profile, RefusesAMalformedProfileWithTheReason) {
  const struct {
    const char* text;
    const char* reason;
  } rows[] = {
      {"{", "not JSON"},
      {R"({"values": {}})", "no \"parameters\" object"},
      {R"({"tqm26-profile": 2, "parameters": {}})", "profile format 2 is not 1"},
      {R"({"parameters": {"colour": "red"}})", "unknown parameter \"colour\""},
      {R"({"parameters": {"restart": ""}})", "restart is a command"},
      {R"({"parameters": {"sensor-type": [1]}})", "neither a number nor a text"},
      {R"({"parameters": {"sensor-calibration": 13}})", "sensor-calibration"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const auto parsed = ParseProfile(r.text);
    ASSERT_TRUE(std::holds_alternative<ProfileRefusal>(parsed));
    EXPECT_NE(std::get<ProfileRefusal>(parsed).text.find(r.reason), std::string::npos)
        << std::get<ProfileRefusal>(parsed).text;
  }
}

// The module answering on a fake line at 9600, and its profile read and applied.
class ProfileOnALine : public ::testing::Test {
 protected:
  // Each call replaces the previous module and sets the line's answer again. The module is
  // returned so a test can reach it.
  sim::SimModule& Start(sim::ModuleConfig config) {
    module_ = std::make_unique<sim::SimModule>(config);
    line_.answer = Module(*module_);
    return *module_;
  }
  FakeLine line_{k9600};
  // line_ is declared above exchange_, so it is already constructed when exchange_ is given it.
  Exchange exchange_{line_, k9600, ExchangeOptions{}};
  std::unique_ptr<sim::SimModule> module_;
};

// Checks the round trip. Values read from the module are written as profile text and parsed back,
// and each parsed setting must equal what the module reports now.
TEST_F(ProfileOnALine, WhatIsReadWritesBackAsTheSameSettings) {
  Start(Steady());
  ModuleClient client(exchange_, 1);
  const auto values = ReadProfileValues(client);
  ASSERT_TRUE(std::holds_alternative<ProfileValues>(values));
  const std::string text = ProfileText({"2026-01-02T03:04:05.000+00:00", "COM3", "9600 8N1", 1},
                                       std::get<ProfileValues>(values));
  EXPECT_NE(text.find("\"tqm26-profile\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"station\": 1"), std::string::npos) << text;
  const auto parsed = ParseProfile(text);
  ASSERT_TRUE(std::holds_alternative<Profile>(parsed)) << std::get<ProfileRefusal>(parsed).text;
  for (const ProfileSetting& s : std::get<Profile>(parsed).settings) {
    SCOPED_TRACE(s.param->id);
    const auto read = client.Read(*s.param);
    ASSERT_TRUE(std::holds_alternative<Value>(read));
    EXPECT_EQ(std::get<Value>(read), s.value);
  }
}

// Calibration starts at 0 and is asked for -1.5, so it is written. The sensor setting is the value
// just read, so it stays untouched.
TEST_F(ProfileOnALine, OnlyWhatDiffersIsWrittenAndEachIsReadBack) {
  Start(Steady());
  ModuleClient client(exchange_, 1);
  const Parameter& calibration = *FindParameter("sensor-calibration");
  const Parameter& sensor = *FindParameter("sensor-type");
  const auto current = client.Read(sensor);
  ASSERT_TRUE(std::holds_alternative<Value>(current));
  const std::vector<ProfileSetting> settings = {{&calibration, TenthsValue{-15}},
                                                {&sensor, std::get<Value>(current)}};
  std::vector<SettingStatus> heard;
  const ApplyOutcome outcome =
      ApplyProfile(client, settings, [&](const SettingOutcome& s) { heard.push_back(s.status); });
  ASSERT_EQ(outcome.settings.size(), 2u);
  EXPECT_EQ(outcome.settings[0].status, SettingStatus::Changed);
  EXPECT_EQ(outcome.settings[0].before, Value(TenthsValue{0}));
  EXPECT_EQ(outcome.settings[1].status, SettingStatus::Unchanged);
  EXPECT_EQ(heard, (std::vector<SettingStatus>{SettingStatus::Changed, SettingStatus::Unchanged}));
  EXPECT_FALSE(outcome.stopped);
  // Byte 1 of each request is the function code. Counting 0x06 requests shows the single write.
  const std::size_t writes =
      std::count_if(line_.requests.begin(), line_.requests.end(),
                    [](const FakeLine::Sent& s) { return s.bytes[1] == 0x06; });
  EXPECT_EQ(writes, 1u);
  // The read back confirms the module now holds -1.5.
  EXPECT_EQ(std::get<Value>(client.Read(calibration)), Value(TenthsValue{-15}));
}

TEST_F(ProfileOnALine, ARefusalGoesOnAndASilentModuleStopsTheRest) {
  Start(Steady());
  ModuleClient client(exchange_, 1);
  const Parameter& calibration = *FindParameter("sensor-calibration");
  const Parameter& parity = *FindParameter("parity");
  // A value the parameter refuses goes no further than the module's value read before it.
  const std::vector<ProfileSetting> refused = {{&calibration, TenthsValue{500}},
                                               {&parity, EntryValue{2}}};
  // The out-of-range calibration fails with BadValue, but stopped stays false, so parity still
  // gets its outcome: two entries.
  ApplyOutcome outcome = ApplyProfile(client, refused);
  ASSERT_EQ(outcome.settings.size(), 2u);
  EXPECT_EQ(outcome.settings[0].status, SettingStatus::Failed);
  EXPECT_EQ(outcome.settings[0].failure->fault, ModuleFault::BadValue);
  EXPECT_FALSE(outcome.stopped);

  // With no answer function the line stays silent. The first setting fails with NoAnswer, and the
  // rest are not tried: one entry, stopped set.
  line_.answer = nullptr;  // the module goes silent
  outcome = ApplyProfile(client, refused);
  ASSERT_EQ(outcome.settings.size(), 1u);
  EXPECT_EQ(outcome.settings[0].failure->fault, ModuleFault::NoAnswer);
  EXPECT_TRUE(outcome.stopped);

  bool cancel = true;
  // The cancel check already answers true, so no setting is tried and the outcome list stays
  // empty.
  outcome = ApplyProfile(client, refused, {}, [&] { return cancel; });
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.settings.empty());
}

}  // namespace
}  // namespace tqm::master
