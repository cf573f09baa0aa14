// Replies of every kind: the window's decoder by request kind, the reply check of reads and
// writes, the parameter decoders and the echo and stray-byte splits, on any bytes. The frame's CRC is made
// good most of the time, so the decoders behind the CRC test are reached.

#include <variant>

#include "fuzz_input.h"
#include "protocol/codec.h"
#include "protocol/echo.h"
#include "protocol/frames.h"
#include "protocol/parameters.h"
#include "ui/reply_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const auto kind = static_cast<int8_t>(in.Byte());  // every kind is a small number
  const uint8_t flags = in.Byte();
  const uint16_t reg = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const uint16_t value = static_cast<uint16_t>(in.Byte() << 8 | in.Byte());
  const auto body = in.Rest();
  const ByteArray rx = (flags & 1) ? ByteArray(body.begin(), body.end())
                                   : WithCrc(ByteArray(body.begin(), body.end()));

  const DecodedReply decoded = DecodeReply(kind, rx, (flags & 2) ? ',' : '.');
  if (decoded.exception_code) {
    fuzz::Require(decoded.updates.empty(), "an exception reply updates no control");
  }

  const uint8_t station = rx.empty() ? 0 : rx[0];
  for (Function function : {Function::ReadRegisters, Function::WriteRegister}) {
    const ReplyCheck check = CheckReply(rx, station, function, reg, value);
    if (std::holds_alternative<CheckedReply>(check)) {
      fuzz::Require(CheckCRC(rx, rx.size()), "an accepted reply passes its CRC");
    }
  }

  for (const Parameter& param : Parameters()) {
    const DecodeResult value_read = Decode(param, rx);
    if (const auto* v = std::get_if<Value>(&value_read)) (void)FormatValue(param, *v);
  }

  // The echo split never invents bytes: echo and reply are the frame's own, in order.
  const ByteArray request =
      (flags & 4) ? WriteRequest(station, reg, value) : ReadRequest(station, reg);
  const EchoSplit split = SplitEcho(rx, request);
  fuzz::Require(split.echo.size() + split.reply.size() == rx.size(), "echo and reply cover it");
  if (split.HasEcho()) {
    fuzz::Require(split.echo.size() == request.size(), "the echo is the request's length");
    fuzz::Require(split.reply.empty() || CheckCRC(split.reply, split.reply.size()),
                  "the reply behind an echo passes its CRC");
  }
  // Stray bytes dropped are 00 or FF, and only in front of a reply that passes its CRC.
  const ReceivedSplit mended = SplitReceived(rx, request);
  fuzz::Require(mended.stray.size() + mended.echo.size() + mended.echo_stray.size() +
                        mended.reply.size() ==
                    rx.size(),
                "stray bytes, echo and reply cover it");
  if (mended.HasStray()) {
    for (const auto part : {mended.stray, mended.echo_stray}) {
      for (uint8_t b : part) fuzz::Require(b == 0x00 || b == 0xFF, "a stray byte is 00 or FF");
    }
    fuzz::Require(mended.reply.empty() || CheckCRC(mended.reply, mended.reply.size()),
                  "the reply behind stray bytes passes its CRC");
  } else {
    fuzz::Require(mended.reply.size() == split.reply.size(), "unmended, as the echo split");
  }
  return 0;
}
