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
                                    "--no-answer",
                                    "--bad-crc",
                                    "--garbage-only",
                                    "--delay",
                                    "300",
                                    "--split",
                                    "40",
                                    "--link",
                                    "/tmp/x",
                                    "-v"});
  ASSERT_TRUE(std::holds_alternative<SimOptions>(parsed)) << std::get<OptionError>(parsed).text;
  const auto& o = std::get<SimOptions>(parsed);
  EXPECT_EQ(o.module.address, 17);
  EXPECT_EQ(o.module.line, (LineSettings{19200, Parity::Even, StopBits::Two}));
  EXPECT_EQ(o.module.temperatureTenths, -55);
  EXPECT_FALSE(o.module.drift);
  EXPECT_TRUE(o.module.errorTemperature);
  EXPECT_TRUE(o.faults.noAnswer);
  EXPECT_TRUE(o.faults.badCrc);
  EXPECT_EQ(o.faults.garbage, GarbageMode::Instead);
  EXPECT_EQ(o.faults.delayMs, 300u);
  EXPECT_EQ(o.faults.splitMs, 40u);
  EXPECT_EQ(o.linkPath, "/tmp/x");
  EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, RefusesWhatAModuleCannotBe) {
  const std::vector<std::vector<std::string>> bad = {
      {"--address", "0"},  {"--address", "256"}, {"--address", "x"}, {"--baud", "56000"},
      {"--baud", "9600x"}, {"--parity", "mark"}, {"--stop", "3"},    {"--temp", "30000"},
      {"--delay", "-1"},   {"--link", ""},       {"--frobnicate"},   {"--baud"},
      {"--steady=1"},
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
