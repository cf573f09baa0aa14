// How closely tqm26-sim's paced pseudo-terminal keeps a line's character time: a 7-byte reply
// at 1200 baud, 8N1 and 8E1, read byte by byte as it comes, and a straight line fitted
// through the bytes' arrival times. Its slope is the character time (8.33 ms, 9.17 ms with a
// parity bit); how far the worst byte lies off it says how much the machine's scheduling
// shook the pace. A reply whose bytes did not come in a read each was read late and says
// nothing of the pace; it is counted and left out.
//
// Not a test: nothing is asserted (the tests check only that no byte comes before its time,
// which no load can make happen). Run it on an idle machine:
//   build/bench/bench_sim_pacing [replies per row = 40]

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

const uint8_t kTemperatureRead[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
constexpr std::size_t kReplyBytes = 7;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Arrivals {
  std::vector<double> ms;  // after the request was written, per byte
  int reads = 0;
};

Arrivals ReadReply(int fd, Clock::time_point sent) {
  Arrivals got;
  const auto deadline = sent + std::chrono::seconds(5);
  while (got.ms.size() < kReplyBytes && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buffer[16];
    const ssize_t n = read(fd, buffer, kReplyBytes - got.ms.size());
    const double at = MsBetween(sent, Clock::now());
    if (n <= 0) continue;
    ++got.reads;
    for (ssize_t i = 0; i < n; ++i) got.ms.push_back(at);
  }
  return got;
}

// Least squares through (i, ms[i]): the slope, and the worst distance of a byte from it.
std::pair<double, double> Fit(const std::vector<double>& ms) {
  const auto n = static_cast<double>(ms.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x, sy += ms[i], sxx += x * x, sxy += x * ms[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  double worst = 0;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    worst = std::max(worst, std::abs(ms[i] - offset - slope * static_cast<double>(i)));
  }
  return {slope, worst};
}

void Row(const char* parity, tcflag_t cflag, double expected_ms, int replies) {
  QTemporaryDir dir;
  tqm::e2e::SimProcess sim;
  if (!sim.Start({"--steady", "--baud", "1200", "--parity", parity, "--turnaround", "3"},
                 dir.filePath(QStringLiteral("module")))) {
    std::printf("%s: the simulator did not start: %s\n", parity, qPrintable(sim.Error()));
    return;
  }
  const int fd = open(sim.Device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB)) | CS8 |
              CLOCAL | CREAD | cflag;
  cfsetispeed(&t, B1200);
  cfsetospeed(&t, B1200);
  tcsetattr(fd, TCSANOW, &t);

  std::vector<double> slopes, worsts, firsts;
  int late = 0;
  for (int r = 0; r < replies; ++r) {
    const auto sent = Clock::now();
    if (write(fd, kTemperatureRead, sizeof kTemperatureRead) != sizeof kTemperatureRead) break;
    const Arrivals reply = ReadReply(fd, sent);
    if (reply.ms.size() != kReplyBytes || reply.reads != static_cast<int>(kReplyBytes)) {
      ++late;
      continue;
    }
    const auto [slope, worst] = Fit(reply.ms);
    slopes.push_back(slope);
    worsts.push_back(worst);
    firsts.push_back(reply.ms.front());
  }
  close(fd);
  if (slopes.empty()) {
    std::printf("8%c1: no reply came a byte per read (%d read late)\n", cflag ? 'E' : 'N', late);
    return;
  }
  std::sort(slopes.begin(), slopes.end());
  std::sort(worsts.begin(), worsts.end());
  std::sort(firsts.begin(), firsts.end());
  const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  std::printf(
      "1200 8%c1: character time %.2f ms (expected %.2f; %.2f to %.2f over %zu replies), "
      "worst byte off the line %.2f ms (median), first byte %.1f ms after the request "
      "(median; at the earliest %.1f); %d replies read late, left out\n",
      cflag ? 'E' : 'N', median(slopes), expected_ms, slopes.front(), slopes.back(), slopes.size(),
      median(worsts), median(firsts), 9 * expected_ms + 3, late);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int replies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  Row("none", 0, 10.0 / 1.2, replies);
  Row("even", PARENB, 11.0 / 1.2, replies);
  return 0;
}
