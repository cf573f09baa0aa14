/*
 * Turns line settings into timings. CharTime is the base: frame time, the RTU silence and the idle
 * gap are built on it in microseconds. The response timeout and the probe's first-byte wait are
 * built on it in milliseconds, rounded up.
 */
#include "master/line_timing.h"

#include <algorithm>

namespace tqm::master {
namespace {
// Stop bits in halves, so 1.5 stays exact.
int StopHalves(StopSize stop) {
  switch (stop) {
    case StopSize::One:
      return 2;
    case StopSize::OneAndHalf:
      return 3;
    case StopSize::Two:
      return 4;
  }
  return 2;
}
}  // namespace

Micros CharTime(const LinkSettings& line) {
  const int halves =
      2 * (1 + 8 + (line.parity == ParityKind::None ? 0 : 1)) + StopHalves(line.stop);
  // A baud of zero or less counts as 1, so the division never fails.
  const int32_t baud = std::max<int32_t>(line.baud, 1);
  // Divides by 2 × baud and rounds up: at 9600 8N1, (20,000,000 + 19,199) / 19,200 gives 1042 µs.
  return (Micros{halves} * 1'000'000 + 2 * baud - 1) / (2 * Micros{baud});
}

Micros FrameTime(const LinkSettings& line, std::size_t bytes) {
  return CharTime(line) * static_cast<Micros>(bytes);
}

Micros InterFrameSilence(const LinkSettings& line) {
  const Micros chars = CharTime(line) * 7 / 2;
  // At 9600 8N1 the silence is 1042 × 7 / 2 = 3647 µs. At 38400 a character takes 261 µs, giving
  // 913 µs, so the 1750 µs floor applies.
  return line.baud > 19200 ? std::max<Micros>(chars, 1750) : chars;
}

Micros IdleGap(const LinkSettings& line, int gap_ms) {
  // A negative gap_ms counts as 0.
  return std::max(InterFrameSilence(line), Micros{std::max(gap_ms, 0)} * 1000);
}

namespace {
int FramesAndAllowanceMs(const LinkSettings& line, std::size_t request_bytes,
                         std::size_t reply_bytes, int allowance_ms, bool network) {
  const Micros frames = FrameTime(line, request_bytes + reply_bytes);
  // The frames' time is rounded up to whole milliseconds before the fixed allowances are added.
  return static_cast<int>((frames + 999) / 1000) + allowance_ms +
         (network ? kNetworkAllowanceMs : 0);
}
}  // namespace

int DefaultTimeoutMs(const LinkSettings& line, std::size_t request_bytes, std::size_t reply_bytes,
                     bool network) {
  return FramesAndAllowanceMs(line, request_bytes, reply_bytes, kAnswerAllowanceMs, network);
}

int FirstByteWaitMs(const LinkSettings& line, std::size_t request_bytes, int turnaround_ms,
                    int latency_ms, bool network) {
  const Micros wait = FrameTime(line, request_bytes) +
                      Micros{std::max(turnaround_ms, 0) + std::max(latency_ms, 0)} * 1000 +
                      CharTime(line) + (network ? Micros{kNetworkAllowanceMs} * 1000 : 0);
  return static_cast<int>((wait + 999) / 1000);
}

}  // namespace tqm::master
