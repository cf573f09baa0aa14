/*
 * Maps failures reported by the master library onto the tool's exit codes, and keeps the table of
 * codes with their meanings that the help text prints. An exchange fault is first turned into a
 * module fault, so both CodeOf overloads end in the same switch, and FailureOf pairs that code
 * with the failure's own text.
 */
#include "cli/exit_codes.h"

namespace tqm::cli {
namespace {
// The help text lists the rows in this order. Each exit code appears exactly once.
constexpr ExitCodeRow kExitCodes[] = {
    {ExitCode::Done, "done"},
    {ExitCode::Usage,
     "usage: bad option, unknown parameter, value out of range or not a number, malformed "
     "profile (nothing was sent)"},
    {ExitCode::NoAnswer, "no answer from the module"},
    {ExitCode::Exception,
     "the module refused: exception reply (code and meaning printed), or a sensor fault"},
    {ExitCode::Corrupt, "corrupt reply: bad CRC, wrong length or wrong station"},
    {ExitCode::PortUnavailable, "the port cannot be opened (the reason is printed)"},
    {ExitCode::ReadBackDiffers, "a value written reads back differently"},
};
}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
  return kExitCodes;
}

ExitCode CodeOf(master::ExchangeFault fault) {
  return CodeOf(master::FaultOf(fault));
}

ExitCode CodeOf(master::ModuleFault fault) {
  using master::ModuleFault;
  switch (fault) {
    case ModuleFault::BadValue:
      return ExitCode::Usage;
    case ModuleFault::NoAnswer:
      return ExitCode::NoAnswer;
    case ModuleFault::Exception:
    case ModuleFault::SensorFault:
      return ExitCode::Exception;
    case ModuleFault::Corrupt:
      return ExitCode::Corrupt;
    case ModuleFault::ReadBackDiffers:
      return ExitCode::ReadBackDiffers;
    // A port fault leaves the switch and ends in PortUnavailable, as does any fault value the
    // switch does not name.
    case ModuleFault::Port:
      break;
  }
  return ExitCode::PortUnavailable;
}

Failure FailureOf(const master::ModuleFailure& failure) {
  return {CodeOf(failure.fault), failure.text};
}

}  // namespace tqm::cli
