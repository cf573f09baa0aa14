#include "ui/window_timing.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "serial/line_tables.h"

namespace tqm {
namespace {

// A read request (8 bytes) and its reply (7 bytes), 11 bits a character at most.
constexpr int64_t kExchangeBits = (8 + 7) * 11;
// Until the reply is decoded: the poll that may just have passed (50 ms), the silence that
// ends a reply (100 ms, seen by the next poll: 150 ms), the reply timer (300 ms).
constexpr int32_t kWindowReplyMs = 50 + 150 + 300;
// The module's turnaround, generous for a real transmitter.
constexpr int32_t kTurnaroundMs = 50;
// Extra time a slow module gets before a read counts as unanswered.
constexpr int32_t kAnswerGraceMs = 500;
constexpr int32_t kDefaultBaud = 9600;

}  // namespace

int32_t ExchangeTimeMs(int32_t baud) {
  const int64_t rate = std::max<int32_t>(baud, 50);
  const int64_t line_ms = (kExchangeBits * 1000 + rate - 1) / rate;
  const int64_t total = line_ms + kWindowReplyMs + kTurnaroundMs;
  return static_cast<int32_t>((total + 99) / 100 * 100);
}

int32_t AnswerDeadlineMs(int32_t baud) {
  return ExchangeTimeMs(baud) + kAnswerGraceMs;
}

int32_t OpenBaud(const cComm* comm) {
  if (!comm || !comm->PortOpen()) return kDefaultBaud;
  const auto code = static_cast<std::size_t>(comm->PortSettings().BaudCode);
  if (code >= BaudNames.size()) return kDefaultBaud;
  int32_t rate = 0;
  const std::string& name = BaudNames[code];
  const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), rate);
  return ec == std::errc() && rate > 0 ? rate : kDefaultBaud;
}

}  // namespace tqm
