// Measuring tools for bench/cli_vs_mbpoll.sh (not a test: nothing is asserted).
//
//   bench_cli exec N COMMAND [ARGS...]
//     runs COMMAND N times, one after the other, and prints the median, minimum and maximum
//     wall time of a whole run (spawn to exit) in ms: "median min max failures". Timing the
//     spawn here rather than in the shell keeps the shell's own cost out of the figures.
//
//   bench_cli latency DEVICE BAUD N
//     inside one process, N reads of the temperature through tqm26-cli's own exchange on
//     DEVICE at BAUD 8N1; prints the median, minimum and maximum time from the request
//     written to the value decoded, and the two frames' line time, in ms.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "master/exchange.h"
#include "master/line_timing.h"
#include "master/local_line.h"
#include "master/module_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void PrintSpread(std::vector<double> ms, int failures) {
  if (ms.empty()) {
    std::printf("nan nan nan %d\n", failures);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.2f %.2f %.2f %d\n", ms[ms.size() / 2], ms.front(), ms.back(), failures);
}

int Exec(int n, char** argv) {
  std::vector<double> times;
  int failures = 0;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    pid_t pid = 0;
    // Both programs print their result; to /dev/null, so the terminal costs neither.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return 2;
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(Ms(Clock::now() - start));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  PrintSpread(times, failures);
  return 0;
}

int Latency(const char* device, int baud, int n) {
  using namespace tqm::master;
  const LinkSettings line{baud, tqm::ParityKind::None, StopSize::One};
  auto opened = OpenLocalLine(device, line);
  if (auto* error = std::get_if<LineError>(&opened)) {
    std::fprintf(stderr, "%s\n", error->text.c_str());
    return 2;
  }
  ILine& port = *std::get<std::unique_ptr<ILine>>(opened);
  Clock::time_point written;
  Exchange exchange(port, line, {std::nullopt, 0}, [&written](Direction d, auto) {
    if (d == Direction::Sent) written = Clock::now();
  });
  ModuleClient module(exchange, 1);
  const tqm::Parameter& temperature = *tqm::FindParameter("temperature");
  std::vector<double> times;
  int failures = 0;
  for (int i = 0; i < n; ++i) {
    const auto got = module.Read(temperature);
    const auto decoded = Clock::now();
    if (std::holds_alternative<ModuleFailure>(got)) {
      ++failures;
      continue;
    }
    times.push_back(Ms(decoded - written));
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double line_ms = static_cast<double>(FrameTime(line, 8 + 7)) / 1000.0;
  if (sorted.empty()) {
    std::printf("nan nan nan %.2f %d\n", line_ms, failures);
  } else {
    std::printf("%.2f %.2f %.2f %.2f %d\n", sorted[sorted.size() / 2], sorted.front(),
                sorted.back(), line_ms, failures);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exec" && argc > 3) return Exec(std::atoi(argv[2]), argv + 3);
  if (mode == "latency" && argc == 5) {
    return Latency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  std::fprintf(stderr,
               "usage: bench_cli exec N COMMAND [ARGS...]\n"
               "       bench_cli latency DEVICE BAUD N\n");
  return 1;
}
