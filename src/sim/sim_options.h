#pragma once
// The command line of tqm26-sim.

#include <string>
#include <variant>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/line_faults.h"
#include "sim/line_pacer.h"
#include "sim/sim_module.h"

namespace tqm::sim {

struct SimOptions {
  ModuleConfig module;
  Faults faults;
  LineTiming timing;
  LineNoise noise;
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

std::string UsageText();

}  // namespace tqm::sim
