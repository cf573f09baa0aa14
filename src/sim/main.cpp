// tqm26-sim: a simulated TQM26 temperature module on a pseudo-terminal, for trying the tool
// (and its tests) without hardware. See --help.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/bus.h"
#include "sim/pty_line.h"
#include "sim/register_map.h"
#include "sim/sim_loop.h"
#include "sim/sim_options.h"
#include "tqm_version.h"

namespace {

int g_stopWrite = -1;

void OnStopSignal(int) {
  const char byte = 1;
  // Nothing to do if the pipe is full: a stop is already pending.
  [[maybe_unused]] const ssize_t n = write(g_stopWrite, &byte, 1);
}

// Signals become a readable pipe, which the I/O loop polls with the line: no flag that a
// signal between the test and the wait could miss.
bool InstallStopSignals(int& stopRead) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  stopRead = fds[0];
  g_stopWrite = fds[1];
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tqm::sim;
  const auto parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<OptionError>(&parsed)) {
    std::fprintf(stderr, "tqm26-sim: %s\nTry 'tqm26-sim --help' for the options.\n",
                 error->text.c_str());
    return 1;
  }
  const SimOptions& options = std::get<SimOptions>(parsed);
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(tqm::build::VersionText("tqm26-sim").c_str(), stdout);
    return 0;
  }

  int stopRead = -1;
  if (!InstallStopSignals(stopRead)) {
    std::perror("tqm26-sim: pipe");
    return 1;
  }
  auto opened = PtyLine::Open();
  if (const auto* error = std::get_if<LineError>(&opened)) {
    std::fprintf(stderr, "tqm26-sim: %s\n", error->text.c_str());
    return 1;
  }
  PtyLine& line = *std::get<std::unique_ptr<PtyLine>>(opened);
  if (!options.linkPath.empty()) {
    if (const auto error = line.CreateLink(options.linkPath)) {
      std::fprintf(stderr, "tqm26-sim: %s\n", error->text.c_str());
      return 1;
    }
  }

  std::printf("%s\n", line.DevicePath().c_str());
  std::fflush(stdout);

  Bus bus(ModulesOf(options));
  if (options.verbose) {
    for (std::size_t i = 0; i < bus.Size(); ++i) {
      const SimModule& module = bus.Module(i);
      std::fprintf(stderr, "tqm26-sim: station %u at %s on %s", module.Address(),
                   Describe(module.Line()).c_str(), line.DevicePath().c_str());
      if (bus.Size() > 1) {
        std::fprintf(stderr, ", temperature %d, ID %04X",
                     static_cast<int16_t>(*module.ReadRegister(kRegLiveTemperature, 0)),
                     *module.ReadRegister(kRegId, 0));
      }
      std::fputc('\n', stderr);
    }
  }
  SimLoop loop(line, bus, options.faults, options.timing, options.noise, options.habits,
               options.verbose);
  return loop.Run(stopRead);
}
