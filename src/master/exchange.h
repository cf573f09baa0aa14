#pragma once
// One request and its reply on the line, Modbus RTU style, at the speed of the line:
// the inter-frame silence of 3.5 characters before each request, the reply framed by its
// expected length (a read reply is 5 bytes plus its byte count, a write reply the 8-byte
// echo, an exception 5 bytes), so a complete reply is taken the moment its last byte is in
// rather than after a silence; a response timeout scaled to the rate (or given), and
// retries of a request that got no answer or a damaged one. A read at station 0 is
// answered by the module under its own station, which is accepted.
//
// Real lines add bytes and gaps of their own, which the exchange lives with: a line without
// bias resistors reads a stray byte (00, sometimes FF) as a driver switches on or off, so
// the reply is taken from the first position where station, function and CRC agree and
// what lay around it is dropped and counted; a USB adapter hands bytes over in bursts after
// its latency timer (16 ms by default), so a reply of known length waits for its last byte
// however its bytes come, and only a reply of unknown shape ends at a silence.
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
  // Exception: the module's code. NoAnswer or Port: the exception (0B, 0A) with which a
  // Modbus TCP gateway answered for a module it could not reach; 0 otherwise.
  uint8_t exception_code = 0;
  std::string text;
  // Corrupt: what came is a reply of this other station (0: none), no sign of the station
  // asked. On a bus that is most often a module answering later than its own request's
  // timeout, into the next request's time.
  uint8_t other_station = 0;
  bool other_sound = false;  // whole, its CRC agreeing; else damaged (a collision, say)
};

struct Reply {
  ByteArray frame;
  uint16_t word = 0;    // the register read, or the value echoed
  uint8_t station = 0;  // the station that answered (the module's own for a station 0 read)
  // Bytes that came with the reply and are not part of it (stray bytes of the line in front
  // of it or behind it), dropped.
  std::size_t dropped = 0;
};

using ExchangeResult = std::variant<Reply, ExchangeError>;

struct ExchangeOptions {
  std::optional<int> timeout_ms;  // none: scaled to the rate (line_timing.h)
  int retries = 2;                // further attempts after no answer or a damaged reply
  // The idle time of the line before each request, for modules that need more than the
  // inter-frame silence of 3.5 characters (which is the least it ever is).
  int gap_ms = 0;
  // The adapter's latency timer, when known (adapter_latency.h): the rest of a reply that
  // has begun may come that much later, and is waited for.
  int latency_ms = 0;
};

// Sent and Received are frames; Dropped are bytes that are no frame's: stray bytes around
// a reply, or bytes found waiting on the line before a request.
enum class Direction : uint8_t { Sent, Received, Dropped };
using FrameLog = std::function<void(Direction, std::span<const uint8_t>)>;

class Exchange {
 public:
  Exchange(ILine& line, const LinkSettings& settings, ExchangeOptions options, FrameLog log = {});

  // Applies new line settings (after the module was told to change its own).
  std::optional<LineError> Reconfigure(const LinkSettings& settings);
  const LinkSettings& Settings() const { return settings_; }
  // The response timeout of one attempt, in ms: a write's is longer by kWriteAllowanceMs
  // unless a timeout was given.
  int TimeoutMs(Function function = Function::ReadRegisters) const;

  ExchangeResult Read(uint8_t station, uint16_t reg);
  ExchangeResult Write(uint8_t station, uint16_t reg, uint16_t value);
  // One attempt, without the retries of the options: for callers that decide themselves
  // what a silence or a damaged reply means (a scan, a probe after a change of settings).
  ExchangeResult ReadOnce(uint8_t station, uint16_t reg);
  ExchangeResult WriteOnce(uint8_t station, uint16_t reg, uint16_t value);
  // One read attempt with its own timeout: a second look at a module known to answer late.
  ExchangeResult ReadOnceWithin(uint8_t station, uint16_t reg, int timeout_ms);

  // The station of a whole, sound reply found among the bytes dropped as waiting on the line
  // before the last request (0: none): a module that answered its own request after its
  // timeout, before the next request went out.
  uint8_t ForeignReplyBeforeLast() const { return foreign_before_last_; }

  // Listens for `wait_ms`, sending nothing, for a reply late to the last request: the
  // station of a whole, sound reply among what comes (0: none). What comes is dropped.
  struct LateReply {
    uint8_t station = 0;
    std::optional<LineError> error;  // the line failed
  };
  LateReply ListenForLateReply(int wait_ms);

  // The idle time before each request: the gap asked for, at least the inter-frame silence.
  Micros Gap() const;
  // From when the line counts as idle: the last frame on it ended, plus the gap.
  Micros QuietFrom() const { return quiet_from_; }
  IClock& Clock() { return line_.Clock(); }

  // Largest frame taken: a read reply with a byte count of 255.
  static constexpr std::size_t kMaxFrame = 5 + 255;
  // Most bytes taken in one attempt: the largest frame, our own echo and stray bytes.
  static constexpr std::size_t kMaxReceived = 2 * kMaxFrame;

 private:
  ExchangeResult Transact(uint8_t station, Function function, uint16_t reg, uint16_t value,
                          int retries, int timeout_ms);
  ExchangeResult Attempt(const ByteArray& request, uint8_t station, Function function, uint16_t reg,
                         uint16_t value, int timeout_ms);
  // A Modbus TCP gateway's exception 0B as the module's silence, 0A as the line's failure;
  // none for any other code or line.
  std::optional<ExchangeError> GatewayFault(uint8_t code, uint8_t station) const;
  // Reads until the line has been quiet for the inter-frame silence (bounded), so that a
  // late or overlong reply cannot be taken for the answer to the next request.
  std::optional<LineError> Drain();
  // Takes, without waiting, what has come since the last exchange (a stray byte behind the
  // last reply, a module talking by itself, a late reply) and drops it, so no request's
  // reply starts with it; kept in `dropped`.
  std::optional<LineError> DropPending(ByteArray& dropped);

  ILine& line_;
  LinkSettings settings_;
  ExchangeOptions options_;
  FrameLog log_;
  Micros quiet_from_ = 0;  // the line counts as idle from then on
  uint8_t foreign_before_last_ = 0;
};

// Bytes a reply needs in all, judged from what has arrived; none while that cannot be
// told yet (fewer than 2 bytes, or a read reply without its byte count) or for a function
// that is neither the request's nor its exception (the frame is then taken to its silence).
std::optional<std::size_t> ExpectedReplyLength(std::span<const uint8_t> received,
                                               Function function);

// A whole reply to `function` (or its exception) from a station other than `station`, found
// in bytes that held no reply of its own: the first position where the function and the CRC
// agree. Failing that, the first frame of that shape: damaged (its CRC fails), or begun and
// not whole yet (or a station byte alone behind nothing but stray bytes).
struct ForeignReply {
  bool whole = false;
  bool damaged = false;
  uint8_t station = 0;     // 0: none found
  std::size_t start = 0;   // its first byte
  std::size_t length = 0;  // its full length (0 while it cannot be told)
  bool Begun() const { return station != 0 && !whole && !damaged; }
};
ForeignReply FindForeignReply(std::span<const uint8_t> received, uint8_t station,
                              Function function);

// Where in the bytes received so far the reply to `request` lies.
struct ReplySpot {
  enum class State : uint8_t {
    Waiting,   // the reply is due, or has begun (start < the bytes received) and is not whole
    Complete,  // [start, start + length) is a whole reply whose CRC agrees
    Damaged,   // a frame of the reply's shape at start whose CRC fails, nothing whole behind it
  };
  State state = State::Waiting;
  std::size_t echo = 0;    // bytes of our own request at the front (a two-wire adapter)
  std::size_t start = 0;   // the reply's first byte; stray bytes lie between echo and start
  std::size_t length = 0;  // the reply's full length, once it is known (0 before)
};

// Slides over `received` to the first position where the station (any module's for a
// station 0 read), the function (or its exception) and the CRC agree. A position where
// station and function agree and more bytes are due is waited for; one whose CRC fails
// is passed over (a damaged frame, or stray bytes that looked like a start), and later
// positions are then taken only when whole. Bytes that cannot start a reply (a stray 00 or
// FF, noise) leave it due: a module may answer tens of milliseconds after the stray byte
// of our own driver switching off. Pure, so the framing is tested byte by byte.
ReplySpot LocateReply(std::span<const uint8_t> received, std::span<const uint8_t> request,
                      uint8_t station, Function function);

}  // namespace tqm::master
