#pragma once
// The command line of tqm26-cli: a command, its arguments and the options, read from a
// table of options; a refusal names what is wrong. Values that need the parameter table
// (PARAM=VALUE, profiles) are checked by the commands, before anything is opened.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "master/line.h"
#include "serial/rs485_mode.h"

namespace tqm::cli {

using master::LinkSettings;
using master::StopSize;

enum class Command : uint8_t { Ports, Read, Set, Scan, Watch, Dump, Apply, Help, Version };

struct Options {
  Command command = Command::Help;
  std::vector<std::string> args;   // parameters, PARAM=VALUE pairs or the profile file
  std::vector<std::string> ports;  // --port, as given (COM number, path, by-id, network)
  LinkSettings line;
  bool baud_given = false;
  std::optional<uint8_t> station;  // none: 1, or 0 (any module) for a scan of ports
  std::optional<int> timeout_ms;
  std::optional<int> retries;      // none: the command's default
  int gap_ms = 0;                  // idle time before each request beyond the 3.5 characters
  std::optional<int> settle_ms;    // none: master::kLinkChangeProbeMs
  std::optional<Rs485Mode> rs485;  // the kernel's RS-485 mode on a local port
  bool json = false;
  bool verbose = false;
  std::optional<double> interval_s;
  std::optional<long> count;
  std::string csv;
  std::optional<std::pair<int, int>> stations;
  // scan --stations: the turnaround allowed a module, and the adapter's latency timer
  // (none: the adapter's own, read from the system).
  std::optional<int> turnaround_ms;
  std::optional<int> latency_ms;
};

struct UsageError {
  std::string text;
};

using CommandLine = std::variant<Options, UsageError>;

// `args` without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

// Retries when none are given: a one-shot command retries twice, a scan not at all (an
// absent module is its normal case, and it must be quick).
inline constexpr int kDefaultRetries = 2;

}  // namespace tqm::cli
