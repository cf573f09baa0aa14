/*
 * Checks DrawModules, which turns one ModuleConfig, a list of station entries and a seed into
 * module configs. Each config is built into a SimModule and four registers are read back, and the
 * tests compare those readings across seeds and across modules.
 */
#include "sim/station_list.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/register_map.h"
#include "sim/sim_module.h"

namespace tqm::sim {
namespace {

std::vector<StationEntry> Stations(std::size_t count) {
  std::vector<StationEntry> stations;
  // The byte given to each entry cycles 1, 2, 3, 1, … (i % 3 + 1), so entries repeat: with 255
  // entries each value appears 85 times.
  for (std::size_t i = 0; i < count; ++i) stations.push_back({static_cast<uint8_t>(i % 3 + 1)});
  return stations;
}

// What a technician reads of each module: temperature, ID, sensor type, calibration.
std::vector<std::vector<uint16_t>> Readings(const std::vector<ModuleConfig>& modules) {
  std::vector<std::vector<uint16_t>> readings;
  for (const ModuleConfig& config : modules) {
    const SimModule module(config);
    std::vector<uint16_t> values;
    for (const uint16_t reg : {kRegLiveTemperature, kRegId, RegisterOf("sensor-type"),
                               RegisterOf("sensor-calibration")}) {
      // The result of ReadRegister is dereferenced without a check, so all four registers must be
      // readable on every drawn module.
      values.push_back(*module.ReadRegister(reg, 0));
    }
    readings.push_back(values);
  }
  return readings;
}

TEST(StationList, TheSameSeedDrawsTheSameModules) {
  ModuleConfig first;
  first.drift = false;
  const auto a = Readings(DrawModules(first, Stations(8), 42));
  EXPECT_EQ(a, Readings(DrawModules(first, Stations(8), 42)));
  // Seed 43 must change at least one reading of the eight modules.
  EXPECT_NE(a, Readings(DrawModules(first, Stations(8), 43)));
  // The first module is the one of the options: 23.5 degrees, the table's ID, PT100.
  EXPECT_EQ(a[0], (std::vector<uint16_t>{235, 0x3A7C, 0x0000, 0x0000}));
}

TEST(StationList, NoTwoModulesShareATemperatureOrAnId) {
  ModuleConfig first;
  first.drift = false;
  for (const std::size_t count : {2u, 30u, 255u}) {
    SCOPED_TRACE(count);
    const auto readings = Readings(DrawModules(first, Stations(count), 7));
    std::set<uint16_t> temperatures, ids;
    for (const auto& r : readings) {
      temperatures.insert(r[0]);
      ids.insert(r[1]);
    }
    // A set keeps one copy of each value, so the sizes equal `count` only if no two modules share
    // a temperature or an ID.
    EXPECT_EQ(temperatures.size(), count);
    EXPECT_EQ(ids.size(), count);
  }
}

}  // namespace
}  // namespace tqm::sim
