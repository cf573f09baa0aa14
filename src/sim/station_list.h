#pragma once
// The modules of a simulated bus: the list given on the command line, and the values each
// module is given so that no two are alike.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/line_settings.h"
#include "sim/sim_module.h"

namespace tqm::sim {

// One module of the list: its station and, where given, line settings of its own.
struct StationEntry {
  uint8_t address = 1;
  std::optional<int32_t> baud = std::nullopt;
  std::optional<Parity> parity = std::nullopt;
  std::optional<StopBits> stop = std::nullopt;
  bool operator==(const StationEntry&) const = default;
};

inline constexpr std::size_t kMostStations = 255;

// "3,7,12" or entries STATION[:BAUD[:PARITY[:STOP]]] ("3,7:19200:even:2"); the same station
// may come more than once. The error names the entry at fault and why.
std::variant<std::vector<StationEntry>, std::string> ParseStationList(const std::string& text);

// The modules of `stations`, in order. The first is `first` at its station (its temperature,
// faults of the sensor and of the settings memory as `first` says). Every further one is a
// healthy module with a temperature, ID, sensor type and sensor calibration drawn from
// `seed`: temperatures and IDs differ from module to module, so that two modules never send
// the same reading. Line settings the entry leaves out are `first`'s.
std::vector<ModuleConfig> DrawModules(const ModuleConfig& first,
                                      const std::vector<StationEntry>& stations, uint64_t seed);

}  // namespace tqm::sim
