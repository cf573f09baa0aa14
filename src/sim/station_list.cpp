#include "sim/station_list.h"

#include <algorithm>
#include <random>
#include <set>

#include "protocol/parameters.h"
#include "sim/number_text.h"
#include "sim/register_map.h"

namespace tqm::sim {
namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(sep, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

std::variant<StationEntry, std::string> ParseEntry(const std::string& text) {
  const auto fault = [&text](const std::string& why) {
    return "--stations: '" + text + "' " + why;
  };
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() > 4) return fault("has more than STATION:BAUD:PARITY:STOP");
  StationEntry entry;
  const auto address = ReadInteger(parts[0], 1, 255);
  if (!address) return fault("is no station 1..255 (0 is the broadcast address)");
  entry.address = static_cast<uint8_t>(*address);
  if (parts.size() > 1) {
    const auto baud = ReadInteger(parts[1], 1, 1'000'000);
    if (!baud || !SimulatedRate(static_cast<int32_t>(*baud))) {
      return fault("has a rate other than 1200, 2400, 4800, 9600, 19200, 38400 (or 300, 600)");
    }
    entry.baud = static_cast<int32_t>(*baud);
  }
  if (parts.size() > 2) {
    entry.parity = ParityNamed(parts[2]);
    if (!entry.parity) return fault("has a parity other than none, odd or even");
  }
  if (parts.size() > 3) {
    entry.stop = StopBitsNamed(parts[3]);
    if (!entry.stop) return fault("has stop bits other than 1, 1.5 or 2");
  }
  return entry;
}

// How far from the first module's temperature the others are drawn, in tenths of a degree:
// a few degrees, as modules in one cabinet read.
constexpr int kTemperatureSpread = 60;

// A value from `draw` that `taken` does not hold yet; it is then taken.
template <typename Draw>
long Distinct(std::set<long>& taken, Draw draw) {
  long value = draw();
  while (taken.contains(value)) value = draw();
  taken.insert(value);
  return value;
}

}  // namespace

std::variant<std::vector<StationEntry>, std::string> ParseStationList(const std::string& text) {
  if (text.empty()) return "--stations takes a list of stations, e.g. 3,7,12";
  std::vector<StationEntry> stations;
  for (const std::string& part : Split(text, ',')) {
    auto entry = ParseEntry(part);
    if (auto* error = std::get_if<std::string>(&entry)) return std::move(*error);
    stations.push_back(std::get<StationEntry>(entry));
  }
  if (stations.size() > kMostStations) {
    return "--stations takes at most " + std::to_string(kMostStations) + " modules";
  }
  return stations;
}

std::vector<ModuleConfig> DrawModules(const ModuleConfig& first,
                                      const std::vector<StationEntry>& stations, uint64_t seed) {
  // A generator of its own, so that adding modules leaves the line's draws (bit errors,
  // noise, turnarounds) as they were for the same seed.
  std::mt19937_64 random(seed ^ 0x5EED'B05'0000ULL);
  const auto uniform = [&random](long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(random);
  };
  const auto firstId = static_cast<long>(FindRegister(kRegId)->initial);
  std::set<long> temperatures = {first.temperatureTenths};
  std::set<long> ids = {firstId};
  const auto sensors = SensorCodes();
  // Wide enough that every module finds a temperature of its own.
  const long spread = std::max<long>(kTemperatureSpread, static_cast<long>(stations.size()));

  std::vector<ModuleConfig> modules;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const StationEntry& entry = stations[i];
    ModuleConfig module = first;
    if (i > 0) {
      module.errorTemperature = false;
      module.ignoreWrites = false;
      module.temperatureTenths = static_cast<int16_t>(Distinct(
          temperatures, [&] { return first.temperatureTenths + uniform(-spread, spread); }));
      module.startValues[kRegId] =
          static_cast<uint16_t>(Distinct(ids, [&] { return uniform(1, 0xFFFF); }));
      module.startValues[RegisterOf("sensor-type")] =
          sensors[static_cast<std::size_t>(uniform(0, static_cast<long>(sensors.size()) - 1))];
      const auto calibration = static_cast<int16_t>(uniform(-20, 20));
      module.startValues[RegisterOf("sensor-calibration")] = static_cast<uint16_t>(calibration);
      // The temperature drawn is the one the module reports: what it measures corrected by
      // its calibration.
      module.temperatureTenths = static_cast<int16_t>(module.temperatureTenths - calibration);
    }
    module.address = entry.address;
    module.line.baud = entry.baud.value_or(first.line.baud);
    module.line.parity = entry.parity.value_or(first.line.parity);
    module.line.stop = entry.stop.value_or(first.line.stop);
    modules.push_back(std::move(module));
  }
  return modules;
}

}  // namespace tqm::sim
