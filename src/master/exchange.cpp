#include "master/exchange.h"

#include <algorithm>
#include <array>

#include "master/line_timing.h"

namespace tqm::master {
namespace {

constexpr std::size_t kRequestSize = 8;
constexpr std::size_t kReadReplySize = 7;
constexpr std::size_t kWriteReplySize = 8;
constexpr std::size_t kExceptionSize = 5;
// A line that never falls quiet (noise, a module sending by itself without pause) ends
// the drain after this many silences' worth of time.
constexpr int kDrainSilences = 40;

ExchangeError Failed(ExchangeFault fault, std::string text) {
  return {fault, 0, std::move(text)};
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

Exchange::Exchange(ILine& line, const LinkSettings& settings, ExchangeOptions options, FrameLog log)
    : line_(line), settings_(settings), options_(options), log_(std::move(log)) {}

std::optional<LineError> Exchange::Reconfigure(const LinkSettings& settings) {
  settings_ = settings;
  return line_.Configure(settings);
}

int Exchange::TimeoutMs() const {
  if (options_.timeout_ms) return *options_.timeout_ms;
  return DefaultTimeoutMs(settings_, kRequestSize, std::max(kReadReplySize, kWriteReplySize),
                          line_.IsNetwork());
}

ExchangeResult Exchange::Read(uint8_t station, uint16_t reg) {
  return Transact(station, Function::ReadRegisters, reg, 1);
}

ExchangeResult Exchange::Write(uint8_t station, uint16_t reg, uint16_t value) {
  return Transact(station, Function::WriteRegister, reg, value);
}

ExchangeResult Exchange::Transact(uint8_t station, Function function, uint16_t reg,
                                  uint16_t value) {
  const ByteArray request = function == Function::ReadRegisters ? ReadRequest(station, reg)
                                                                : WriteRequest(station, reg, value);
  ExchangeResult result;
  for (int attempt = 0; attempt <= std::max(options_.retries, 0); ++attempt) {
    result = Attempt(request, station, function, reg, value);
    const auto* error = std::get_if<ExchangeError>(&result);
    if (!error || error->fault == ExchangeFault::Exception || error->fault == ExchangeFault::Port) {
      break;
    }
  }
  return result;
}

ExchangeResult Exchange::Attempt(const ByteArray& request, uint8_t station, Function function,
                                 uint16_t reg, uint16_t value) {
  IClock& clock = line_.Clock();
  clock.SleepUntil(quiet_from_);
  // Bytes that came unasked (a module sending by itself, noise) answer nothing we ask.
  line_.DiscardInput();
  if (auto error = line_.Write(request)) return Failed(ExchangeFault::Port, error->text);
  if (log_) log_(Direction::Sent, request);
  const Micros sent = clock.Now();
  const Micros silence = InterFrameSilence(settings_);
  quiet_from_ = sent + FrameTime(settings_, request.size()) + silence;
  const Micros deadline = sent + Micros{TimeoutMs()} * 1000;

  ByteArray frame;
  std::array<uint8_t, kMaxFrame> chunk{};
  bool overlong = false;
  std::optional<std::size_t> expected;
  while (true) {
    // A two-wire adapter without automatic direction hears our own request first: while
    // what came so far could be that echo, it is not framed as the reply.
    const bool may_be_echo = function == Function::ReadRegisters && !frame.empty() &&
                             frame.size() < request.size() &&
                             std::equal(frame.begin(), frame.end(), request.begin());
    expected = ExpectedReplyLength(frame, function);
    if (expected && frame.size() >= *expected && !may_be_echo) break;
    // A frame of unknown shape ends at its silence; otherwise at the deadline.
    const bool unknown_shape = frame.size() >= 2 && !expected &&
                               !(frame[1] == static_cast<uint8_t>(function) && frame.size() < 3);
    const Micros until = unknown_shape ? std::min(deadline, clock.Now() + silence) : deadline;
    const std::size_t room = kMaxFrame - frame.size();
    if (room == 0) {
      overlong = true;
      break;
    }
    const ReadResult got = line_.Read(std::span(chunk.data(), room), until);
    if (const auto* error = std::get_if<LineError>(&got)) {
      return Failed(ExchangeFault::Port, error->text);
    }
    const std::size_t n = std::get<std::size_t>(got);
    if (n == 0) break;
    frame.insert(frame.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    quiet_from_ = clock.Now() + silence;
    if (function == Function::ReadRegisters && frame.size() >= request.size() &&
        std::equal(request.begin(), request.end(), frame.begin())) {
      frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(request.size()));
    }
  }
  if (!frame.empty() && log_) log_(Direction::Received, frame);

  const std::string line_text =
      " (station " + std::to_string(station) + ", " + Describe(settings_) + ")";
  if (frame.empty()) {
    return Failed(ExchangeFault::NoAnswer,
                  "no answer within " + std::to_string(TimeoutMs()) + " ms" + line_text);
  }
  const bool complete = expected && frame.size() == *expected && !overlong;
  if (!complete) {
    if (auto error = Drain()) return Failed(ExchangeFault::Port, error->text);
    const std::string what = expected && frame.size() < *expected
                                 ? "incomplete reply (" + std::to_string(frame.size()) + " of " +
                                       std::to_string(*expected) + " bytes)"
                                 : std::string("reply of unexpected shape");
    return Failed(ExchangeFault::Corrupt, what + ": " + GetHEXString(frame) + line_text);
  }
  // The module answers a station 0 read under its own station.
  const uint8_t answering = station == 0 ? frame[0] : station;
  const ReplyCheck check = CheckReply(frame, answering, function, reg, value);
  if (const auto* problem = std::get_if<ReplyProblem>(&check)) {
    if (problem->fault == ReplyFault::Exception) {
      return ExchangeError{ExchangeFault::Exception, problem->exception_code,
                           "the module refused: " + problem->text};
    }
    if (auto error = Drain()) return Failed(ExchangeFault::Port, error->text);
    return Failed(ExchangeFault::Corrupt, problem->text + ": " + GetHEXString(frame) + line_text);
  }
  return Reply{frame, std::get<CheckedReply>(check).word, frame[0]};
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
