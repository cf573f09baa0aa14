/*
 * Hands a parsed command line to the command that handles it. Help and version are answered here
 * by writing their texts to the output stream.
 */
#include "cli/commands.h"

namespace tqm::cli {

ExitCode Run(const Options& options, Streams io) {
  switch (options.command) {
    case Command::Ports:
      return RunPorts(options, io);
    case Command::Read:
      return RunRead(options, io);
    case Command::Set:
      return RunSet(options, io);
    case Command::Scan:
      return RunScan(options, io);
    case Command::Watch:
      return RunWatch(options, io);
    case Command::Dump:
      return RunDump(options, io);
    case Command::Apply:
      return RunApply(options, io);
    case Command::Help:
      io.out << HelpText();
      return ExitCode::Done;
    case Command::Version:
      io.out << VersionText();
      return ExitCode::Done;
  }
  // Reached only when the command holds a value the switch does not name. That case is treated as
  // a usage error.
  return ExitCode::Usage;
}

}  // namespace tqm::cli
