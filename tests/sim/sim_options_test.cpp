/*
 * Checks ParseOptions, which turns argument strings into either SimOptions or an OptionError whose
 * text says what is wrong. It also checks ModulesOf, which expands the options into one
 * ModuleConfig per station. Tests cover the defaults, each option in both its --name value and
 * --name=value forms, refused values with their messages, the bus list of stations and the
 * hardware habits.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tqm::sim {
namespace {

TEST(SimOptions, DefaultsAreStation1At9600N1) {
  // With no arguments every field must keep its default, so any change to a default shows up here.
  const auto parsed = ParseOptions({});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
  const auto& o = std::get<SimOptions>(parsed);
  EXPECT_EQ(o.module.address, 1);
  EXPECT_EQ(o.module.line, (LineSettings{9600, Parity::None, StopBits::One}));
  EXPECT_EQ(o.module.temperatureTenths, 235);
  EXPECT_TRUE(o.module.drift);
  EXPECT_FALSE(o.faults.noAnswer);
  EXPECT_TRUE(o.linkPath.empty());
  EXPECT_EQ(o.timing, LineTiming{}) << "paced, with a turnaround of a few ms";
  EXPECT_TRUE(o.timing.paced);
  EXPECT_GT(o.timing.turnaroundMinMs, 0u);
  EXPECT_EQ(o.noise, LineNoise{}) << "a clean line";
}

TEST(SimOptions, ReadsTheLineOptions) {
  // Each row sets one option and compares the whole timing and noise structures, so an option that
  // also touched another field would fail.
  const struct {
    std::vector<std::string> args;
    LineTiming timing;
    LineNoise noise;
    uint32_t gapMs;
    // --gap-in-frame without @ leaves splitAt at 0, while 150@3 sets both the gap and splitAt 3.
    uint32_t gapAt;
  } rows[] = {
      {{"--no-pace"}, {.paced = false}, {}, 0, 0},
      {{"--turnaround", "0"}, {.turnaroundMinMs = 0, .turnaroundMaxMs = 0}, {}, 0, 0},
      {{"--turnaround=2-40"}, {.turnaroundMinMs = 2, .turnaroundMaxMs = 40}, {}, 0, 0},
      {{"--ber", "1e-4", "--seed", "99"}, {}, {.bitErrorRate = 1e-4, .seed = 99}, 0, 0},
      {{"--noise", "250"}, {}, {.noiseEveryMs = 250}, 0, 0},
      {{"--gap-in-frame", "150"}, {}, {}, 150, 0},
      {{"--gap-in-frame=150@3"}, {}, {}, 150, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const auto parsed = ParseOptions(row.args);
    // On failure the error text is printed, so the row shows why it was refused.
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<OptionError>(parsed).text;
    const auto& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.timing, row.timing);
    EXPECT_EQ(o.noise, row.noise);
    EXPECT_EQ(o.faults.splitMs, row.gapMs);
    EXPECT_EQ(o.faults.splitAt, row.gapAt);
  }
}

TEST(SimOptions, RunsAtTheSearchsSlowRatesToo) {
  // 300 and 600 lie below the module's own rate list but are accepted, while 150 is refused.
  for (const char* rate : {"300", "600"}) {
    const auto parsed = ParseOptions({"--baud", rate});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << rate;
    EXPECT_EQ(std::get<SimOptions>(parsed).module.line.baud, std::stoi(rate));
  }
}

TEST(SimOptions, ReadsEveryOption) {
  // Every option is given at once; --temp -55 shows that a negative value is taken as the value
  // and not as an option.
  const auto parsed = ParseOptions({"--address",
                                    "17",
                                    "--baud=19200",
                                    "--parity",
                                    "even",
                                    "--stop",
                                    "2",
                                    "--temp",
                                    "-55",
                                    "--steady",
                                    "--error-temp",
                                    "--ignore-writes",
                                    "--no-answer",
                                    "--bad-crc",
                                    "--garbage-only",
                                    "--delay",
                                    "300",
                                    "--split",
                                    "40",
                                    "--link",
                                    "/tmp/x",
                                    "--echo",
                                    "--exceptions",
                                    "500,40",
                                    "-v"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<OptionError>(parsed).text;
  const auto& o = std::get<SimOptions>(parsed);
  EXPECT_EQ(o.module.address, 17);
  EXPECT_EQ(o.module.line, (LineSettings{19200, Parity::Even, StopBits::Two}));
  EXPECT_EQ(o.module.temperatureTenths, -55);
  EXPECT_FALSE(o.module.drift);
  EXPECT_TRUE(o.module.errorTemperature);
  EXPECT_TRUE(o.module.ignoreWrites);
  EXPECT_TRUE(o.faults.noAnswer);
  EXPECT_TRUE(o.faults.badCrc);
  EXPECT_EQ(o.faults.garbage, GarbageMode::Instead);
  EXPECT_EQ(o.faults.delayMs, 300u);
  EXPECT_EQ(o.faults.splitMs, 40u);
  EXPECT_EQ(o.linkPath, "/tmp/x");
  EXPECT_TRUE(o.faults.echo);
  EXPECT_EQ(o.faults.exceptionsEveryMs, 500u);
  EXPECT_EQ(o.faults.exceptionsCount, 40u);
  // With one number, --exceptions takes only the interval and leaves the count at 0.
  const auto endless = ParseOptions({"--exceptions", "600"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(endless));
  EXPECT_EQ(std::get<SimOptions>(endless).faults.exceptionsCount, 0u);
  EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, RefusesWhatAModuleCannotBe) {
  // Each entry must give an OptionError with some text: out-of-range or malformed values, an
  // unknown option, a missing value, or =value on an option that takes none.
  const std::vector<std::vector<std::string>> bad = {
      {"--address", "0"},
      {"--address", "256"},
      {"--address", "x"},
      {"--baud", "56000"},
      {"--baud", "9600x"},
      {"--parity", "mark"},
      {"--stop", "3"},
      {"--temp", "30000"},
      {"--delay", "-1"},
      {"--link", ""},
      {"--frobnicate"},
      {"--baud"},
      {"--steady=1"},
      {"--baud", "150"},
      {"--turnaround", "9-3"},
      {"--turnaround", "-3"},
      {"--turnaround", "5-"},
      {"--ber", "2"},
      {"--ber", "-1e-3"},
      {"--ber", "often"},
      {"--noise", "0"},
      {"--seed", "-1"},
      {"--gap-in-frame", "0"},
      {"--gap-in-frame", "150@0"},
      {"--gap-in-frame", "150@"},
      {"--no-pace=1"},
      {"--exceptions", "0"},
      {"--exceptions", "500,0"},
      {"--exceptions", "500,"},
      {"--echo=1"},
  };
  for (const auto& args : bad) {
    // Labels the failure with the option, and with its value when there is one.
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const auto parsed = ParseOptions(args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed));
    EXPECT_FALSE(std::get<OptionError>(parsed).text.empty());
  }
}

TEST(SimOptions, ReadsABusAndTheHardwareHabits) {
  using Stations = std::vector<StationEntry>;
  // Station entries take the form STATION:BAUD:PARITY:STOP, where trailing fields may be left out
  // and then keep their defaults. A station may be listed twice, and --stray accepts hex in either
  // case.
  const struct {
    std::vector<std::string> args;
    Stations stations;
    HardwareHabits habits;
  } rows[] = {
      {{"--stations", "3,7,12"}, Stations{{3}, {7}, {12}}, {}},
      {{"--stations=3,3"}, Stations{{3}, {3}}, {}},
      {{"--stations", "1,7:19200,12:4800:even:2,200:1200:odd:1.5"},
       Stations{{1},
                {7, 19200},
                {12, 4800, Parity::Even, StopBits::Two},
                {200, 1200, Parity::Odd, StopBits::OneAndHalf}},
       {}},
      {{"--stations", "9:600"}, Stations{{9, 600}}, {}},
      {{"--usb-latency", "16"}, {}, {.usbLatencyMs = 16}},
      {{"--stray", "FF"}, {}, {.strayByte = 0xFF}},
      {{"--stray=ff"}, {}, {.strayByte = 0xFF}},
      {{"--stray", "00"}, {}, {.strayByte = 0x00}},
      {{"--write-turnaround", "0"}, {}, {.writeTurnaroundMs = 0}},
      {{"--write-turnaround", "250"}, {}, {.writeTurnaroundMs = 250}},
      {{"--restart-ms", "800"}, {}, {.restartMs = 800}},
  };
  // Each row checks both the station list and the habits, so an option that touched the other
  // would fail.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
    const auto parsed = ParseOptions(row.args);
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<OptionError>(parsed).text;
    const auto& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.stations, row.stations);
    EXPECT_EQ(o.habits, row.habits);
  }
  EXPECT_EQ(std::get<SimOptions>(ParseOptions({})).habits, HardwareHabits{}) << "all off";
}

TEST(SimOptions, RefusesABadBusOrHabitAndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    // A row passes when its reason appears anywhere in the error text; --address together with
    // --stations is refused in either order.
    const char* reason;  // a part of the message
  } rows[] = {
      {{"--stations", ""}, "list of stations"},
      {{"--stations", "0"}, "'0' is no station"},
      {{"--stations", "256"}, "'256' is no station"},
      {{"--stations", "3,,7"}, "'' is no station"},
      {{"--stations", "3,x"}, "'x' is no station"},
      {{"--stations", "3 ,7"}, "'3 ' is no station"},
      {{"--stations", "3:56000"}, "'3:56000' has a rate"},
      {{"--stations", "3:"}, "'3:' has a rate"},
      {{"--stations", "3:9600:mark"}, "has a parity"},
      {{"--stations", "3:9600:none:3"}, "has stop bits"},
      {{"--stations", "3:9600:none:1:x"}, "more than STATION:BAUD:PARITY:STOP"},
      {{"--stations",
        [] {
          // This builds 256 entries, one more than the limit.
          std::string many = "1";
          for (int i = 0; i < 255; ++i) many += ",1";
          return many;
        }()},
       "at most 255"},
      {{"--address", "3", "--stations", "3,7"}, "give one of them"},
      {{"--stations", "3,7", "--address", "3"}, "give one of them"},
      {{"--usb-latency", "0"}, "1..255"},
      {{"--usb-latency", "256"}, "1..255"},
      {{"--stray", "7F"}, "00 or FF"},
      {{"--stray", "F"}, "00 or FF"},
      {{"--stray", ""}, "00 or FF"},
      {{"--write-turnaround", "-1"}, "0..10000"},
      {{"--write-turnaround", "10001"}, "0..10000"},
      {{"--restart-ms", "0"}, "1..60000"},
      {{"--restart-ms", "soon"}, "1..60000"},
      {{"--restart-ms"}, "needs a value"},
  };
  for (const auto& row : rows) {
    // Values are cut to 20 characters so the 256-entry list does not flood the trace.
    SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1].substr(0, 20) : ""));
    const auto parsed = ParseOptions(row.args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed));
    EXPECT_NE(std::get<OptionError>(parsed).text.find(row.reason), std::string::npos)
        << std::get<OptionError>(parsed).text;
  }
}

TEST(SimOptions, WithoutStationsTheLineHoldsTheOneModuleAsBefore) {
  const auto parsed = ParseOptions({"--address", "17", "--temp", "-55", "--baud", "19200"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
  // Without --stations, ModulesOf gives a single module built from the single-module options.
  const auto modules = ModulesOf(std::get<SimOptions>(parsed));
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0].address, 17);
  EXPECT_EQ(modules[0].temperatureTenths, -55);
  EXPECT_EQ(modules[0].line.baud, 19200);
  EXPECT_TRUE(modules[0].startValues.empty()) << "the register table's values";
}

TEST(SimOptions, TheFirstModuleOfABusIsTheOneTheOptionsDescribe) {
  // Station 7 is listed twice, once at 4800 and once without a rate.
  const auto parsed = ParseOptions({"--stations", "3,7:4800,7", "--temp", "412", "--error-temp",
                                    "--ignore-writes", "--steady", "--parity", "even"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed));
  // The first module, station 3, takes the temperature and fault options; the others stay healthy
  // but share --steady and --parity.
  const auto modules = ModulesOf(std::get<SimOptions>(parsed));
  ASSERT_EQ(modules.size(), 3u);
  EXPECT_EQ(modules[0].address, 3);
  EXPECT_EQ(modules[0].temperatureTenths, 412);
  EXPECT_TRUE(modules[0].errorTemperature);
  EXPECT_TRUE(modules[0].ignoreWrites);
  EXPECT_TRUE(modules[0].startValues.empty());
  for (std::size_t i = 1; i < modules.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(modules[i].address, 7);
    EXPECT_FALSE(modules[i].errorTemperature) << "the others are healthy";
    EXPECT_FALSE(modules[i].ignoreWrites);
    EXPECT_FALSE(modules[i].drift) << "--steady holds every module";
    EXPECT_EQ(modules[i].line.parity, Parity::Even);
    // The other modules' temperatures lie within 60 tenths, that is 6.0 degrees, of the first
    // module's.
    EXPECT_LE(std::abs(modules[i].temperatureTenths - 412), 60);
  }
  EXPECT_EQ(modules[1].line.baud, 4800);
  // A station given without a rate runs at 9600, the default rate.
  EXPECT_EQ(modules[2].line.baud, 9600);
}

}  // namespace
}  // namespace tqm::sim
