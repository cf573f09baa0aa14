/*
 * Cuts a received frame into stray bytes, the echo of the request, stray bytes after the echo and
 * the reply, as spans into `received`. SplitEcho handles a clean echo. SplitReceived calls it
 * first and goes further only when it finds no echo and the whole frame fails its CRC. It then
 * tries dropping up to kMaxStrayBytes of 00/FF in front and between echo and reply. A cut is
 * accepted only where Answers confirms what remains.
 */
#include "protocol/echo.h"

#include <algorithm>

#include "protocol/codec.h"

namespace tqm {
namespace {
constexpr uint8_t kWriteRegister = 0x06;
constexpr uint8_t kExceptionBit = 0x80;
// The shortest answer: station, function, exception code and CRC.
constexpr std::size_t kShortestAnswer = 5;

bool IsStray(uint8_t byte) {
  return byte == 0x00 || byte == 0xFF;
}

// How many stray bytes `bytes` starts with, at most kMaxStrayBytes.
std::size_t StrayRun(std::span<const uint8_t> bytes) {
  std::size_t n = 0;
  while (n < bytes.size() && n < kMaxStrayBytes && IsStray(bytes[n])) ++n;
  return n;
}

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// A whole frame that answers the request `sent`.
bool Answers(std::span<const uint8_t> frame, std::span<const uint8_t> sent) {
  // Answers reads sent[0] and sent[1]; SplitReceived calls it only when `sent` has at least 2
  // bytes.
  if (frame.size() < kShortestAnswer || !CheckCRC(frame, frame.size())) return false;
  // A module answers a request to station 0 under its own address.
  const bool station = sent[0] == 0 || frame[0] == sent[0];
  // For a request with function 03, a reply with 03 or 83 is accepted.
  const bool function = frame[1] == sent[1] || frame[1] == (sent[1] | kExceptionBit);
  return station && function;
}

}  // namespace

EchoSplit SplitEcho(std::span<const uint8_t> received, std::span<const uint8_t> sent) {
  const EchoSplit none{{}, received};
  // Without a request, or when the frame does not begin with it, everything stays the reply.
  if (sent.empty() || !StartsWith(received, sent)) return none;
  const std::span<const uint8_t> rest = received.subspan(sent.size());
  if (rest.empty()) {
    // A frame equal to the request is all echo, unless the request is a write (06). The size test
    // guards sent[1].
    const bool write = sent.size() > 1 && sent[1] == kWriteRegister;
    return write ? none : EchoSplit{received, rest};
  }
  // The rest must be a whole frame: under 3 bytes, or with a wrong CRC, no echo is taken.
  if (!CheckCRC(rest, rest.size())) return none;
  return EchoSplit{received.first(sent.size()), rest};
}

ReceivedSplit SplitReceived(std::span<const uint8_t> received, std::span<const uint8_t> sent) {
  const EchoSplit plain = SplitEcho(received, sent);
  const ReceivedSplit as_is{{}, plain.echo, {}, plain.reply};
  // What is handled without this mend stays exactly as it was.
  if (plain.HasEcho() || sent.size() < 2 || CheckCRC(received, received.size())) return as_is;
  const std::size_t lead = StrayRun(received);
  // `k` is how many leading stray bytes are dropped. k = 0 only looks for stray bytes between the
  // echo and the reply.
  for (std::size_t k = 0; k <= lead; ++k) {
    const std::span<const uint8_t> stray = received.first(k);
    const std::span<const uint8_t> rest = received.subspan(k);
    if (StartsWith(rest, sent)) {
      // At k = 0, SplitEcho on `received` has already failed, so it is tried only after dropping
      // bytes.
      if (k > 0) {
        const EchoSplit echoed = SplitEcho(rest, sent);
        if (echoed.HasEcho()) return {stray, echoed.echo, {}, echoed.reply};
      }
      const std::span<const uint8_t> after = rest.subspan(sent.size());
      const std::size_t gap = StrayRun(after);
      // `j` starts at 1 because no gap at all is the case SplitEcho covers.
      for (std::size_t j = 1; j <= gap; ++j) {
        // Example: an 8-byte request echoed, then 00, then a 7-byte read reply. With k = 0 the gap
        // is 1, and j = 1 finds the reply, so echo_stray holds the 00.
        if (Answers(after.subspan(j), sent)) {
          return {stray, rest.first(sent.size()), after.first(j), after.subspan(j)};
        }
      }
    }
    // No echo at all: for example FF followed by a valid reply drops the FF as stray.
    if (k > 0 && Answers(rest, sent)) return {stray, {}, {}, rest};
  }
  return as_is;
}

}  // namespace tqm
