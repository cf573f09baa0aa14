// The master's search for a reply among the bytes a line brings (master/exchange.h,
// LocateReply): stray bytes, echoes, damaged frames and noise in any order. Besides crashes it
// checks that what is found lies within the bytes and is what it says, and that a whole reply
// behind stray bytes of an unbiased line (00, FF) is always found where it starts.

#include "fuzz_input.h"
#include "master/exchange.h"
#include "protocol/codec.h"
#include "protocol/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  using master::LocateReply;
  using master::ReplySpot;
  fuzz::FuzzInput in(data, size);
  const uint8_t station = in.Byte();
  const uint8_t flags = in.Byte();
  const uint16_t reg = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const Function function = (flags & 1) ? Function::WriteRegister : Function::ReadRegisters;
  const ByteArray request = function == Function::ReadRegisters ? ReadRequest(station, reg)
                                                                : WriteRequest(station, reg, 7);
  const auto body = in.Rest();
  const ByteArray received(body.begin(), body.end());

  const ReplySpot spot = LocateReply(received, request, station, function);
  fuzz::Require(spot.echo <= spot.start && spot.start <= received.size(),
                "the reply starts within the bytes, behind the echo");
  if (spot.state == ReplySpot::State::Complete || spot.state == ReplySpot::State::Damaged) {
    fuzz::Require(spot.length >= 5 && spot.start + spot.length <= received.size(),
                  "a whole frame lies within the bytes");
    const std::span<const uint8_t> frame(received.data() + spot.start, spot.length);
    fuzz::Require(CheckCRC(frame, frame.size()) == (spot.state == ReplySpot::State::Complete),
                  "a complete reply passes its CRC, a damaged one does not");
    const uint8_t code = static_cast<uint8_t>(function);
    fuzz::Require(frame[1] == code || frame[1] == (code | 0x80),
                  "the frame has the request's function or its exception");
    fuzz::Require(station == 0 ? frame[0] >= 1 && frame[0] <= 247 : frame[0] == station,
                  "the frame comes from the station asked");
  }
  if (spot.state == ReplySpot::State::Waiting && spot.length > 0) {
    fuzz::Require(spot.start + spot.length > received.size(), "a reply waited for is not whole");
  }

  // Stray bytes of an unbiased line in front of a whole reply: it is found where it starts.
  if (station >= 1 && station <= 247 && function == Function::ReadRegisters) {
    ByteArray line;
    for (uint8_t b : received) line.push_back(b & 1 ? 0xFF : 0x00);
    const std::size_t stray = line.size();
    const ByteArray reply =
        WithCrc({station, 0x03, 0x02, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg)});
    line.insert(line.end(), reply.begin(), reply.end());
    const ReplySpot found = LocateReply(line, request, station, function);
    fuzz::Require(found.state == ReplySpot::State::Complete && found.start == stray &&
                      found.length == reply.size(),
                  "a reply behind stray 00 and FF bytes is found where it starts");
  }
  return 0;
}
