#pragma once
// One request and its reply on the line, Modbus RTU style, at the speed of the line:
// the inter-frame silence of 3.5 characters before each request, the reply framed by its
// expected length (a read reply is 5 bytes plus its byte count, a write reply the 8-byte
// echo, an exception 5 bytes), so a complete reply is taken the moment its last byte is in
// rather than after a silence; a response timeout scaled to the rate (or given), and
// retries of a request that got no answer or a damaged one. A read at station 0 is
// answered by the module under its own station, which is accepted.
//
// Free of Qt and of real time: the line brings the clock, so tests run it on virtual time.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "master/line.h"
#include "protocol/codec.h"
#include "protocol/frames.h"

namespace tqm::master {

enum class ExchangeFault : uint8_t {
  NoAnswer,   // nothing came back within the timeout
  Exception,  // the module refused the request
  Corrupt,    // a reply came, but damaged: CRC, length, station, function or echo
  Port,       // the line failed (a device that went away, a dropped connection)
};

struct ExchangeError {
  ExchangeFault fault;
  uint8_t exception_code = 0;  // Exception only
  std::string text;
};

struct Reply {
  ByteArray frame;
  uint16_t word = 0;    // the register read, or the value echoed
  uint8_t station = 0;  // the station that answered (the module's own for a station 0 read)
};

using ExchangeResult = std::variant<Reply, ExchangeError>;

struct ExchangeOptions {
  std::optional<int> timeout_ms;  // none: scaled to the rate (line_timing.h)
  int retries = 2;                // further attempts after no answer or a damaged reply
};

enum class Direction : uint8_t { Sent, Received };
using FrameLog = std::function<void(Direction, std::span<const uint8_t>)>;

class Exchange {
 public:
  Exchange(ILine& line, const LinkSettings& settings, ExchangeOptions options, FrameLog log = {});

  // Applies new line settings (after the module was told to change its own).
  std::optional<LineError> Reconfigure(const LinkSettings& settings);
  const LinkSettings& Settings() const { return settings_; }
  // The response timeout of one attempt, in ms.
  int TimeoutMs() const;

  ExchangeResult Read(uint8_t station, uint16_t reg);
  ExchangeResult Write(uint8_t station, uint16_t reg, uint16_t value);

  // Largest frame taken: a read reply with a byte count of 255.
  static constexpr std::size_t kMaxFrame = 5 + 255;

 private:
  ExchangeResult Transact(uint8_t station, Function function, uint16_t reg, uint16_t value);
  ExchangeResult Attempt(const ByteArray& request, uint8_t station, Function function, uint16_t reg,
                         uint16_t value);
  // Reads until the line has been quiet for the inter-frame silence (bounded), so that a
  // late or overlong reply cannot be taken for the answer to the next request.
  std::optional<LineError> Drain();

  ILine& line_;
  LinkSettings settings_;
  ExchangeOptions options_;
  FrameLog log_;
  Micros quiet_from_ = 0;  // the line counts as idle from then on
};

// Bytes a reply needs in all, judged from what has arrived; none while that cannot be
// told yet (fewer than 2 bytes, or a read reply without its byte count) or for a function
// that is neither the request's nor its exception (the frame is then taken to its silence).
std::optional<std::size_t> ExpectedReplyLength(std::span<const uint8_t> received,
                                               Function function);

}  // namespace tqm::master
