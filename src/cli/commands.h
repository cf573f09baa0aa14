#pragma once
// The commands of tqm26-cli. Each checks everything it was given against the parameter
// table before it opens a port (bad input sends nothing), writes its results on `out` and
// its complaints on `err`, and returns the exit code.

#include <ostream>

#include "cli/exit_codes.h"
#include "cli/options.h"

namespace tqm::cli {

struct Streams {
  std::ostream& out;
  std::ostream& err;
};

ExitCode Run(const Options& options, Streams io);

ExitCode RunPorts(const Options& options, Streams io);
ExitCode RunRead(const Options& options, Streams io);
ExitCode RunSet(const Options& options, Streams io);
ExitCode RunScan(const Options& options, Streams io);
ExitCode RunStationScan(const Options& options, Streams io);
ExitCode RunWatch(const Options& options, Streams io);
ExitCode RunDump(const Options& options, Streams io);
ExitCode RunApply(const Options& options, Streams io);

}  // namespace tqm::cli
