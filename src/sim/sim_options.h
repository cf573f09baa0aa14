#pragma once
// The command line of tqm26-sim.

#include <string>
#include <variant>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/hardware_habits.h"
#include "sim/line_faults.h"
#include "sim/line_pacer.h"
#include "sim/sim_module.h"
#include "sim/station_list.h"

namespace tqm::sim {

struct SimOptions {
  // The lone module; on a bus the first one, and the line settings of every other.
  ModuleConfig module;
  // A bus: the modules on the line. Empty: `module` alone.
  std::vector<StationEntry> stations;
  Faults faults;
  LineTiming timing;
  LineNoise noise;
  HardwareHabits habits;
  std::string linkPath;  // empty: no link
  bool verbose = false;
  bool help = false;
  bool version = false;
};

struct OptionError {
  std::string text;
};

using ParseResult = std::variant<SimOptions, OptionError>;

// `args` without the program name.
ParseResult ParseOptions(const std::vector<std::string>& args);

// The modules on the line: `module` alone, or the bus of `stations`.
std::vector<ModuleConfig> ModulesOf(const SimOptions& options);

std::string UsageText();

}  // namespace tqm::sim
