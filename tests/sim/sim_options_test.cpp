#include "sim/sim_options.h"

#include <gtest/gtest.h>

namespace tqm::sim {
namespace {

TEST(SimOptions, DefaultsAreStation1At9600N1) {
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
  const struct {
    std::vector<std::string> args;
    LineTiming timing;
    LineNoise noise;
    uint32_t gapMs;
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
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<OptionError>(parsed).text;
    const auto& o = std::get<SimOptions>(parsed);
    EXPECT_EQ(o.timing, row.timing);
    EXPECT_EQ(o.noise, row.noise);
    EXPECT_EQ(o.faults.splitMs, row.gapMs);
    EXPECT_EQ(o.faults.splitAt, row.gapAt);
  }
}

TEST(SimOptions, RunsAtTheSearchsSlowRatesToo) {
  for (const char* rate : {"300", "600"}) {
    const auto parsed = ParseOptions({"--baud", rate});
    ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << rate;
    EXPECT_EQ(std::get<SimOptions>(parsed).module.line.baud, std::stoi(rate));
  }
}

TEST(SimOptions, ReadsEveryOption) {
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
  const auto endless = ParseOptions({"--exceptions", "600"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(endless));
  EXPECT_EQ(std::get<SimOptions>(endless).faults.exceptionsCount, 0u);
  EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, RefusesWhatAModuleCannotBe) {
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
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const auto parsed = ParseOptions(args);
    ASSERT_TRUE(std::holds_alternative<OptionError>(parsed));
    EXPECT_FALSE(std::get<OptionError>(parsed).text.empty());
  }
}

}  // namespace
}  // namespace tqm::sim
