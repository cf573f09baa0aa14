#include "master/exchange.h"

#include <algorithm>
#include <array>
#include <vector>

#include "master/line_timing.h"
#include "protocol/mbap.h"

namespace tqm::master {
namespace {

constexpr std::size_t kRequestSize = 8;
constexpr std::size_t kReadReplySize = 7;
constexpr std::size_t kWriteReplySize = 8;
constexpr std::size_t kExceptionSize = 5;
// A line that never falls quiet (noise, a module sending by itself without pause) ends
// the drain after this many silences' worth of time.
constexpr int kDrainSilences = 40;

// A reply that has begun is waited for until its own line time and this much have passed
// since its first byte, even beyond the timeout: room for a USB adapter's latency timer
// (16 ms by default) and the system's scheduling. So a short timeout (a scan's, which waits
// for a first byte only) never cuts a reply in two and calls it damaged. A latency timer
// known to be longer gets the same room beyond it.
constexpr int kReplyInProgressAllowanceMs = 20;
constexpr int kDefaultLatencyTimerMs = 16;

ExchangeError Failed(ExchangeFault fault, std::string text) {
  return {fault, 0, std::move(text)};
}

// Whether `byte` can be the station of a reply to a request at `station`.
bool CouldBeStation(uint8_t byte, uint8_t station) {
  return station == 0 ? byte >= 1 && byte <= 247 : byte == station;
}

// Why bytes that are no reply are none, in the reply check's words where the bytes have the
// shape of a frame, so a damaged reply is named for what is wrong with it.
std::string WhatIsWrong(std::span<const uint8_t> received, const ReplySpot& spot, uint8_t station,
                        Function function, uint16_t reg, uint16_t value) {
  const bool begun = spot.start < received.size();
  if (spot.state == ReplySpot::State::Waiting && begun && spot.length > 0) {
    return "incomplete reply (" + std::to_string(received.size() - spot.start) + " of " +
           std::to_string(spot.length) + " bytes)";
  }
  const std::span<const uint8_t> frame =
      received.subspan(spot.state == ReplySpot::State::Damaged ? spot.start : spot.echo);
  const auto expected = ExpectedReplyLength(frame, function);
  if (expected && frame.size() >= *expected) {
    const uint8_t answering = station == 0 ? frame[0] : station;
    const ReplyCheck check = CheckReply(frame.first(*expected), answering, function, reg, value);
    if (const auto* problem = std::get_if<ReplyProblem>(&check)) return problem->text;
  }
  return "reply of unexpected shape";
}

}  // namespace

std::optional<std::size_t> ExpectedReplyLength(std::span<const uint8_t> received,
                                               Function function) {
  if (received.size() < 2) return std::nullopt;
  const auto code = static_cast<uint8_t>(function);
  if (received[1] == (code | 0x80)) return kExceptionSize;
  if (received[1] != code) return std::nullopt;
  if (function == Function::WriteRegister) return kWriteReplySize;
  if (received.size() < 3) return std::nullopt;
  return std::size_t{5} + received[2];
}

ForeignReply FindForeignReply(std::span<const uint8_t> received, uint8_t station,
                              Function function) {
  ForeignReply found;
  // At station 0 every module's reply is ours.
  if (station == 0) return found;
  const auto code = static_cast<uint8_t>(function);
  // Whether only stray bytes (a driver's 00 or FF) came before `at`: a lone last byte is
  // then the first of a frame as likely as not.
  const auto only_stray_before = [&](std::size_t at) {
    return std::all_of(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(at),
                       [](uint8_t b) { return b == 0x00 || b == 0xFF; });
  };
  for (std::size_t at = 0; at < received.size(); ++at) {
    const uint8_t other = received[at];
    if (other == station || other < 1 || other > 247) continue;
    const std::span<const uint8_t> from = received.subspan(at);
    if (from.size() == 1 && !only_stray_before(at)) continue;
    if (from.size() >= 2 && from[1] != code && from[1] != (code | 0x80)) continue;
    const auto length = ExpectedReplyLength(from, function);
    const bool complete = length && from.size() >= *length;
    if (complete && CheckCRC(from, *length)) return {true, false, other, at, *length};
    // A frame of that shape, damaged or not whole yet: the first one counts.
    if (found.station == 0) found = {false, complete, other, at, length.value_or(0)};
  }
  return found;
}

ReplySpot LocateReply(std::span<const uint8_t> received, std::span<const uint8_t> request,
                      uint8_t station, Function function) {
  ReplySpot spot;
  // A two-wire adapter without automatic direction hears our own request first. A write's
  // reply is the copy of its request, so only a read's echo can be told apart.
  if (function == Function::ReadRegisters && !received.empty()) {
    const std::size_t n = std::min(received.size(), request.size());
    if (std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(n),
                   request.begin())) {
      if (n < request.size()) return spot;  // may still be the echo
      spot.echo = request.size();
    }
  }
  const auto code = static_cast<uint8_t>(function);
  bool passed_damaged = false;
  for (std::size_t at = spot.echo; at < received.size(); ++at) {
    if (!CouldBeStation(received[at], station)) continue;
    const std::span<const uint8_t> from = received.subspan(at);
    if (from.size() >= 2 && from[1] != code && from[1] != (code | 0x80)) continue;
    const auto length = ExpectedReplyLength(from, function);
    if (!length || from.size() < *length) {
      if (passed_damaged) continue;  // behind a damaged frame only a whole reply is taken
      spot.start = at;
      spot.length = length.value_or(0);
      return spot;
    }
    if (CheckCRC(from, *length)) {
      spot.state = ReplySpot::State::Complete;
      spot.start = at;
      spot.length = *length;
      return spot;
    }
    if (!passed_damaged) {
      spot.start = at;
      spot.length = *length;
    }
    passed_damaged = true;
  }
  if (passed_damaged) {
    spot.state = ReplySpot::State::Damaged;
    return spot;
  }
  // Stray bytes or noise only: the reply may still come behind them.
  spot.start = received.size();
  return spot;
}

Exchange::Exchange(ILine& line, const LinkSettings& settings, ExchangeOptions options, FrameLog log)
    : line_(line), settings_(settings), options_(options), log_(std::move(log)) {}

std::optional<LineError> Exchange::Reconfigure(const LinkSettings& settings) {
  settings_ = settings;
  return line_.Configure(settings);
}

int Exchange::TimeoutMs(Function function) const {
  if (options_.timeout_ms) return *options_.timeout_ms;
  const int timeout = DefaultTimeoutMs(
      settings_, kRequestSize, std::max(kReadReplySize, kWriteReplySize), line_.IsNetwork());
  const int behind_gateway = line_.GatewayName().empty() ? 0 : kGatewayAllowanceMs;
  return behind_gateway +
         (function == Function::WriteRegister ? timeout + kWriteAllowanceMs : timeout);
}

ExchangeResult Exchange::Read(uint8_t station, uint16_t reg) {
  return Transact(station, Function::ReadRegisters, reg, 1, options_.retries,
                  TimeoutMs(Function::ReadRegisters));
}

ExchangeResult Exchange::Write(uint8_t station, uint16_t reg, uint16_t value) {
  return Transact(station, Function::WriteRegister, reg, value, options_.retries,
                  TimeoutMs(Function::WriteRegister));
}

ExchangeResult Exchange::ReadOnce(uint8_t station, uint16_t reg) {
  return Transact(station, Function::ReadRegisters, reg, 1, 0, TimeoutMs(Function::ReadRegisters));
}

ExchangeResult Exchange::WriteOnce(uint8_t station, uint16_t reg, uint16_t value) {
  return Transact(station, Function::WriteRegister, reg, value, 0,
                  TimeoutMs(Function::WriteRegister));
}

ExchangeResult Exchange::ReadOnceWithin(uint8_t station, uint16_t reg, int timeout_ms) {
  return Transact(station, Function::ReadRegisters, reg, 1, 0, timeout_ms);
}

Micros Exchange::Gap() const {
  return IdleGap(settings_, options_.gap_ms);
}

std::optional<ExchangeError> Exchange::GatewayFault(uint8_t code, uint8_t station) const {
  const std::string gateway = line_.GatewayName();
  if (gateway.empty()) return std::nullopt;
  const std::string where =
      "station " + std::to_string(station) + " behind the gateway at " + gateway;
  if (code == kGatewayTargetFailed) {
    return ExchangeError{ExchangeFault::NoAnswer, code, "no answer from " + where};
  }
  if (code == kGatewayPathUnavailable) {
    return ExchangeError{ExchangeFault::Port, code,
                         "no path to " + where + " (exception 0A: the gateway's line is down)"};
  }
  return std::nullopt;
}

ExchangeResult Exchange::Transact(uint8_t station, Function function, uint16_t reg, uint16_t value,
                                  int retries, int timeout_ms) {
  const ByteArray request = function == Function::ReadRegisters ? ReadRequest(station, reg)
                                                                : WriteRequest(station, reg, value);
  ExchangeResult result;
  for (int attempt = 0; attempt <= std::max(retries, 0); ++attempt) {
    result = Attempt(request, station, function, reg, value, timeout_ms);
    const auto* error = std::get_if<ExchangeError>(&result);
    // A gateway that answered for a silent module has tried it already.
    if (!error || error->fault == ExchangeFault::Exception || error->fault == ExchangeFault::Port ||
        error->exception_code != 0) {
      break;
    }
  }
  return result;
}

ExchangeResult Exchange::Attempt(const ByteArray& request, uint8_t station, Function function,
                                 uint16_t reg, uint16_t value, int timeout_ms) {
  IClock& clock = line_.Clock();
  clock.SleepUntil(quiet_from_);
  ByteArray dropped;
  if (auto error = DropPending(dropped)) return Failed(ExchangeFault::Port, error->text);
  const ForeignReply before = FindForeignReply(dropped, station, function);
  foreign_before_last_ = before.whole ? before.station : 0;
  if (auto error = line_.Write(request)) return Failed(ExchangeFault::Port, error->text);
  if (log_) log_(Direction::Sent, request);
  const Micros sent = clock.Now();
  const Micros silence = InterFrameSilence(settings_);
  quiet_from_ = sent + FrameTime(settings_, request.size()) + Gap();
  const Micros deadline = sent + Micros{timeout_ms} * 1000;

  ByteArray received;
  std::vector<Micros> arrived;  // when each byte of `received` came
  std::array<uint8_t, kMaxFrame> chunk{};
  ReplySpot spot;
  // A frame in progress keeps the whole of its own time, however late it began.
  const Micros in_progress_allowance =
      Micros{kReplyInProgressAllowanceMs +
             std::max(options_.latency_ms - kDefaultLatencyTimerMs, 0)} *
      1000;
  const auto its_time = [&](std::size_t first, std::size_t length) {
    return std::max(deadline, arrived[first] +
                                  FrameTime(settings_, std::max(length, kReadReplySize)) +
                                  in_progress_allowance);
  };
  while (true) {
    spot = LocateReply(received, request, station, function);
    if (spot.state == ReplySpot::State::Complete || received.size() >= kMaxReceived) break;
    Micros until = deadline;
    if (spot.state == ReplySpot::State::Damaged) {
      // The answer came damaged; a whole reply may still follow it, but only without a pause.
      until = std::min(deadline, clock.Now() + silence);
    } else if (spot.start < received.size()) {
      until = its_time(spot.start, spot.length);
    } else if (const ForeignReply other =
                   FindForeignReply(std::span(received).subspan(spot.echo), station, function);
               other.Begun()) {
      // So does another station's late reply: taken whole, it is known for what it is rather
      // than cut in two and called damaged.
      until = its_time(spot.echo + other.start, other.length);
    }
    const std::size_t room = std::min(chunk.size(), kMaxReceived - received.size());
    const ReadResult got = line_.Read(std::span(chunk.data(), room), until);
    if (const auto* error = std::get_if<LineError>(&got)) {
      return Failed(ExchangeFault::Port, error->text);
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    const Micros came = line_.LastArrival();
    arrived.insert(arrived.end(), n, came);
    received.insert(received.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    quiet_from_ = std::max(quiet_from_, came + Gap());
  }

  const std::span<const uint8_t> all(received);
  const std::span<const uint8_t> after_echo = all.subspan(spot.echo);
  // Behind a Modbus TCP gateway the line's settings are the gateway's own, not these.
  const std::string gateway = line_.GatewayName();
  const std::string line_text =
      " (station " + std::to_string(station) +
      (gateway.empty() ? ", " + Describe(settings_) : " behind the gateway at " + gateway) + ")";
  if (after_echo.empty()) {
    return Failed(ExchangeFault::NoAnswer,
                  "no answer within " + std::to_string(timeout_ms) + " ms" + line_text);
  }
  if (spot.state != ReplySpot::State::Complete) {
    if (log_) log_(Direction::Received, after_echo);
    if (auto error = Drain()) return Failed(ExchangeFault::Port, error->text);
    const ForeignReply other = spot.state == ReplySpot::State::Damaged
                                   ? ForeignReply{}
                                   : FindForeignReply(after_echo, station, function);
    if (other.whole) {
      ExchangeError error = Failed(
          ExchangeFault::Corrupt,
          "reply from another station (station " + std::to_string(other.station) +
              ", late to its own request or out of turn): " + GetHEXString(after_echo) + line_text);
      error.other_station = other.station;
      error.other_sound = true;
      return error;
    }
    ExchangeError error =
        Failed(ExchangeFault::Corrupt, WhatIsWrong(all, spot, station, function, reg, value) +
                                           ": " + GetHEXString(after_echo) + line_text);
    if (other.damaged && spot.start >= received.size()) error.other_station = other.station;
    return error;
  }
  const std::span<const uint8_t> frame = all.subspan(spot.start, spot.length);
  const std::span<const uint8_t> behind = all.subspan(spot.start + spot.length);
  if (log_) {
    if (spot.start > spot.echo)
      log_(Direction::Dropped, all.subspan(spot.echo, spot.start - spot.echo));
    log_(Direction::Received, frame);
    if (!behind.empty()) log_(Direction::Dropped, behind);
  }
  // The module answers a station 0 read under its own station.
  const uint8_t answering = station == 0 ? frame[0] : station;
  const ReplyCheck check = CheckReply(frame, answering, function, reg, value);
  if (const auto* problem = std::get_if<ReplyProblem>(&check)) {
    if (problem->fault == ReplyFault::Exception) {
      if (auto gateway = GatewayFault(problem->exception_code, station)) return *gateway;
      return ExchangeError{ExchangeFault::Exception, problem->exception_code,
                           "the module refused: " + problem->text};
    }
    if (auto error = Drain()) return Failed(ExchangeFault::Port, error->text);
    return Failed(ExchangeFault::Corrupt, problem->text + ": " + GetHEXString(frame) + line_text);
  }
  return Reply{ByteArray(frame.begin(), frame.end()), std::get<CheckedReply>(check).word, frame[0],
               after_echo.size() - frame.size()};
}

std::optional<LineError> Exchange::DropPending(ByteArray& dropped) {
  std::array<uint8_t, 64> sink{};
  // Bounded: a line that never stops talking gives way to the request after this much, and
  // the rest is discarded. A line found quiet has nothing to discard (flushing a device's
  // input costs a wait for its driver's work queue).
  for (int chunk = 0; chunk < 16; ++chunk) {
    const ReadResult got = line_.Read(sink, line_.Clock().Now());
    if (const auto* error = std::get_if<LineError>(&got)) return *error;
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) return std::nullopt;
    if (log_) log_(Direction::Dropped, std::span(sink.data(), n));
    dropped.insert(dropped.end(), sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(n));
  }
  line_.DiscardInput();
  return std::nullopt;
}

Exchange::LateReply Exchange::ListenForLateReply(int wait_ms) {
  // No module's station: every reply heard is another station's.
  constexpr uint8_t kNoStation = 255;
  IClock& clock = line_.Clock();
  const Micros until = clock.Now() + Micros{wait_ms} * 1000;
  ByteArray received;
  std::array<uint8_t, 64> chunk{};
  LateReply late;
  while (received.size() < kMaxReceived) {
    const ForeignReply found = FindForeignReply(received, kNoStation, Function::ReadRegisters);
    if (found.whole) {
      late.station = found.station;
      break;
    }
    const std::size_t room = std::min(chunk.size(), kMaxReceived - received.size());
    const ReadResult got = line_.Read(std::span(chunk.data(), room), until);
    if (const auto* error = std::get_if<LineError>(&got)) {
      late.error = *error;
      return late;
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    received.insert(received.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    quiet_from_ = std::max(quiet_from_, line_.LastArrival() + Gap());
  }
  if (log_ && !received.empty()) {
    log_(late.station != 0 ? Direction::Received : Direction::Dropped, received);
  }
  return late;
}

std::optional<LineError> Exchange::Drain() {
  IClock& clock = line_.Clock();
  const Micros silence = InterFrameSilence(settings_);
  const Micros bound = clock.Now() + silence * kDrainSilences;
  std::array<uint8_t, 64> sink{};
  while (clock.Now() < bound) {
    const ReadResult got = line_.Read(sink, std::min(bound, clock.Now() + silence));
    if (const auto* error = std::get_if<LineError>(&got)) return *error;
    if (std::get<std::size_t>(got) == 0) break;
    if (log_) log_(Direction::Received, std::span(sink.data(), std::get<std::size_t>(got)));
  }
  quiet_from_ = std::max(quiet_from_, clock.Now());
  return std::nullopt;
}

}  // namespace tqm::master
