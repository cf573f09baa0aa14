#pragma once
// The command-line tool's exit codes: one table, printed by --help and kept in the README.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "master/exchange.h"
#include "master/module_client.h"

namespace tqm::cli {

enum class ExitCode : int {
  Done = 0,
  Usage = 1,            // bad command line, unknown parameter, bad value, malformed profile
  NoAnswer = 2,         // no reply within the timeout (and its retries)
  Exception = 3,        // the module refused (exception reply) or reports a sensor fault
  Corrupt = 4,          // a reply with a bad CRC, the wrong length or the wrong station
  PortUnavailable = 5,  // the port cannot be opened (or went away)
  ReadBackDiffers = 6,  // a value written reads back as something else
};

struct ExitCodeRow {
  ExitCode code;
  std::string_view meaning;
};

std::span<const ExitCodeRow> ExitCodeTable();

// A command's failure: the code it ends with and what it says.
struct Failure {
  ExitCode code;
  std::string text;
};

ExitCode CodeOf(master::ExchangeFault fault);
ExitCode CodeOf(master::ModuleFault fault);
Failure FailureOf(const master::ModuleFailure& failure);

inline int AsInt(ExitCode code) {
  return static_cast<int>(code);
}

}  // namespace tqm::cli
