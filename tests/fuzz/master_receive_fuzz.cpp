// The master's exchange as a whole, on virtual time: to each request the far end answers
// with pieces the input chooses (the right reply, a damaged one, our own echo, an exception,
// stray 00 or FF, noise), after pauses, as single characters or a USB adapter's bursts.
// Besides crashes it checks that a reply handed on is one the far end sent whole and is what
// the request asked for, that a failure says why, that no more attempts are made than the
// retries allow and the exchange ends in bounded time, and that a clean reply is taken at
// the first attempt.

#include <algorithm>
#include <variant>
#include <vector>

#include "fake_line.h"
#include "fuzz_input.h"
#include "master/exchange.h"
#include "master/line_timing.h"
#include "protocol/codec.h"
#include "protocol/frames.h"

namespace {

using namespace tqm;
using namespace tqm::master;

// The reply a module gives to `request`: a write's echo, a read's word; to station 0, module
// 9 answers under its own station.
ByteArray RightReply(const ByteArray& request, uint8_t word_high, uint8_t word_low) {
  const uint8_t station = request[0] == 0 ? 9 : request[0];
  if (request[1] == 0x06) {
    return WithCrc({station, 0x06, request[2], request[3], request[4], request[5]});
  }
  return WithCrc({station, 0x03, 0x02, word_high, word_low});
}

bool Contains(const ByteArray& haystack, const ByteArray& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

constexpr int32_t kBauds[] = {9600, 19200, 38400, 115200};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t station = in.Byte();
  const uint8_t flags = in.Byte();
  const uint16_t reg = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const bool write = flags & 1;
  const int retries = (flags >> 1) & 3;
  const LinkSettings link{kBauds[(flags >> 4) & 3]};

  FakeLine line(link);
  if (flags & 8) line.usb_latency = 16'000;
  ByteArray far_end;  // every byte the far end sent
  bool first_is_clean = false;
  std::size_t attempt = 0;
  line.timed_answer = [&](const ByteArray& request) {
    std::vector<FakeLine::Piece> pieces;
    const int count = in.Byte() % 5;
    for (int i = 0; i < count; ++i) {
      const uint8_t kind = in.Byte() % 7;
      FakeLine::Piece piece;
      piece.pause = Micros{in.Byte()} * 200;
      switch (kind) {
        case 0:  // the right reply
          piece.bytes = RightReply(request, in.Byte(), in.Byte());
          break;
        case 1: {  // the right reply with one byte spoilt
          piece.bytes = RightReply(request, in.Byte(), in.Byte());
          piece.bytes[in.Byte() % piece.bytes.size()] ^= static_cast<uint8_t>(in.Byte() | 1);
          break;
        }
        case 2:  // our own request, as a two-wire adapter hears it
          piece.bytes = request;
          break;
        case 3:  // the module refuses
          piece.bytes = WithCrc({request[0] == 0 ? uint8_t{9} : request[0],
                                 static_cast<uint8_t>(request[1] | 0x80), in.Byte()});
          break;
        case 4:  // a driver switching on or off
          piece.bytes = {static_cast<uint8_t>(in.Byte() & 1 ? 0xFF : 0x00)};
          break;
        default: {  // noise
          const auto noise = in.Bytes(in.Byte() % 24);
          piece.bytes.assign(noise.begin(), noise.end());
          break;
        }
      }
      if (attempt == 0 && count == 1 && kind == 0 && piece.pause == 0) first_is_clean = true;
      far_end.insert(far_end.end(), piece.bytes.begin(), piece.bytes.end());
      pieces.push_back(std::move(piece));
    }
    ++attempt;
    return pieces;
  };

  ExchangeOptions options;
  options.retries = retries;
  Exchange exchange(line, link, options);
  const Micros start = line.clock.now;
  const uint16_t value = static_cast<uint16_t>(reg ^ 0x5A5A);
  const ExchangeResult result = write ? exchange.Write(station, reg, value)
                                      : exchange.Read(station, reg);
  const Micros took = line.clock.now - start;

  fuzz::Require(line.requests.size() >= 1 &&
                    line.requests.size() <= static_cast<std::size_t>(retries) + 1,
                "no more attempts than the retries allow");
  const Function function = write ? Function::WriteRegister : Function::ReadRegisters;
  const Micros per_attempt = Micros{exchange.TimeoutMs(function)} * 1000 + exchange.Gap() +
                             2'000'000;
  fuzz::Require(took <= per_attempt * (retries + 1), "the exchange ends in bounded time");

  if (const auto* error = std::get_if<ExchangeError>(&result)) {
    fuzz::Require(!error->text.empty(), "a failure says why");
    fuzz::Require(!first_is_clean, "a clean reply is taken at the first attempt");
    return 0;
  }
  const Reply& reply = std::get<Reply>(result);
  fuzz::Require(reply.frame.size() >= 5 && CheckCRC(reply.frame, reply.frame.size()),
                "a reply handed on is whole and its CRC agrees");
  fuzz::Require(Contains(far_end, reply.frame), "a reply handed on is one the far end sent");
  fuzz::Require(reply.frame[1] == static_cast<uint8_t>(function), "a reply answers the function");
  fuzz::Require(reply.station == reply.frame[0] && (station == 0 || reply.station == station),
                "a reply comes from the station asked");
  if (write) {
    fuzz::Require(reply.frame == WriteRequest(reply.station, reg, value) && reply.word == value,
                  "a write's reply echoes the write");
  } else if (reply.frame.size() == 7) {
    fuzz::Require(reply.word == (reply.frame[3] << 8 | reply.frame[4]), "a read's word is its reply's");
  }
  if (first_is_clean) {
    fuzz::Require(line.requests.size() == 1, "a clean reply is taken at the first attempt");
  }
  return 0;
}
