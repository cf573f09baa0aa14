// The client's reading of a Modbus TCP gateway's replies: a request sent, then the server's
// bytes cut anywhere. What the bridge hands on is whole RTU frames whose CRC agrees, each the
// answer to the last request (by its transaction id), at most one per request; it
// holds less than the largest ADU between pieces; a stream that is no Modbus TCP is named
// and ends it; and a stream of well-formed replies is handed on exactly as a plain reading
// of it gives.

#include "fuzz_input.h"
#include "protocol/mbap.h"
#include "serial/modbus_tcp_bridge.h"

namespace {

using namespace tqm;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t station = static_cast<uint8_t>(in.Byte() % 247 + 1);
  const uint8_t cuts = in.Byte();
  const bool clean = in.Byte() & 1;
  ModbusTcpBridge bridge;
  const ByteArray request = bridge.Request(WithCrc({station, 0x03, 0x00, 0x00, 0x00, 0x01}));
  fuzz::Require(request.size() == 12, "a read request is a 12-byte ADU");
  const uint16_t id = static_cast<uint16_t>(request[0] << 8 | request[1]);

  ByteArray stream;
  if (clean) {
    // Well-formed replies: the input's bytes as register values and transaction ids.
    while (in.Left() >= 3) {
      const auto b = in.Bytes(3);
      const uint16_t transaction = (b[0] & 1) ? id : static_cast<uint16_t>(b[1]);
      const ByteArray adu = EncodeAdu({transaction, station, {0x03, 2, b[1], b[2]}});
      stream.insert(stream.end(), adu.begin(), adu.end());
    }
  } else {
    const auto rest = in.Rest();
    stream.assign(rest.begin(), rest.end());
  }

  ByteArray got;
  std::size_t at = 0;
  std::size_t piece = cuts % 17 + 1;
  while (at < stream.size()) {
    const std::size_t n = std::min(piece, stream.size() - at);
    const ByteArray frames = bridge.Receive(std::span(stream).subspan(at, n));
    got.insert(got.end(), frames.begin(), frames.end());
    fuzz::Require(bridge.Pending() < kMaxAdu, "the bridge holds less than the largest ADU");
    at += n;
    piece = (piece * 5 + 1) % 29 + 1;
  }
  // One request, one reply at most: what came is one frame or nothing.
  fuzz::Require(
      got.empty() || (got.size() >= 4 && got.size() <= 3 + kMaxPdu && CheckCRC(got, got.size())),
      "what is handed on is one whole frame whose CRC agrees");
  // A reply under another unit id is handed on as it came: the exchange names it as
  // another station's.
  if (!bridge.Problem().empty()) {
    fuzz::Require(bridge.Receive(EncodeAdu({id, station, {0x03, 2, 0, 1}})).empty(),
                  "a malformed stream ends the bridge");
  }
  if (clean) {
    fuzz::Require(bridge.Problem().empty(), "well-formed replies are read as such");
    // A plain reading: the first reply with the request's id is the one handed on.
    std::optional<ByteArray> expected;
    std::span<const uint8_t> rest(stream);
    while (!rest.empty() && !expected) {
      const AduScan scan = ScanAdu(rest, AduSide::Reply);
      if (scan.adu.transaction == id) expected = RtuOfAdu(scan.adu);
      rest = rest.subspan(scan.size);
    }
    fuzz::Require(expected ? got == *expected : got.empty(),
                  "the reply handed on is the first one with the request's id");
  }
  return 0;
}
