// tqm26-cli: the TQM26 module's parameters from a shell. See --help.
//
// No toolkit is loaded: loading Qt's libraries alone takes about as long as a whole read at
// 9600 baud, so the program speaks termios and sockets directly (on Windows the Win32 API
// and Winsock).

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/process_setup.h"

int main(int argc, char** argv) {
  using namespace tqm::cli;
  PrepareProcess();
  const CommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::cerr << "tqm26-cli: " << error->text << "\nTry 'tqm26-cli --help'.\n";
    return AsInt(ExitCode::Usage);
  }
  return AsInt(Run(std::get<Options>(parsed), {std::cout, std::cerr}));
}
