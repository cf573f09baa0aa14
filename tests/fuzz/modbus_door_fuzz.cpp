// The Modbus TCP door's request stream: a client's bytes, cut anywhere, with the line's
// outcomes drawn from the input. Every request taken is answered exactly once, in the order
// taken, with its own transaction id and unit, by a well-formed reply: a read's with two
// bytes per register asked, a write's with its echo or start and quantity, or an exception.
// The line gets one-register reads and writes only, one at a time; the session takes no
// more requests than its bound; a malformed stream ends it for good.

#include <deque>
#include <vector>

#include "fuzz_input.h"
#include "gateway/modbus_door.h"

namespace {

using namespace tqm;
using namespace tqm::gateway;

LineConfig MakeLine(bool all_writes) {
  LineConfig line;
  line.name = "fuzz";
  ModuleConfig m;
  m.station = 1;
  m.read = {PolledParameter{FindParameter("temperature")}};
  m.settable = {FindParameter("sensor-calibration"), FindParameter("restart")};
  line.modules = {m};
  line.modbus_tcp_all_writes = all_writes;
  return line;
}

// The requests a plain reading of the stream holds, in order, up to a malformed header.
std::vector<Adu> RequestsIn(std::span<const uint8_t> stream) {
  std::vector<Adu> requests;
  while (true) {
    const AduScan scan = ScanAdu(stream, AduSide::Request);
    if (scan.state != AduScan::State::Complete) break;
    requests.push_back(scan.adu);
    stream = stream.subspan(scan.size);
  }
  return requests;
}

void CheckReply(const Adu& request, const Adu& reply) {
  fuzz::Require(reply.transaction == request.transaction && reply.unit == request.unit,
                "a reply has its request's transaction id and unit");
  // A function with its high bit set (no request has one) gets it back as its exception.
  fuzz::Require(!reply.pdu.empty() && (reply.pdu[0] & 0x7F) == (request.pdu[0] & 0x7F),
                "a reply answers its request's function");
  if ((reply.pdu[0] & 0x80) || (request.pdu[0] & 0x80)) {
    fuzz::Require(reply.pdu.size() == 2 && reply.pdu[1] != 0, "an exception reply is whole");
    return;
  }
  const auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(request.pdu[at] << 8 | request.pdu[at + 1]);
  };
  switch (request.pdu[0]) {
    case 0x03:
      fuzz::Require(reply.pdu.size() == 2 + 2 * word(3) && reply.pdu[1] == 2 * word(3),
                    "a read reply holds every register asked");
      break;
    case 0x06:
      fuzz::Require(reply.pdu == request.pdu, "a write is answered with its echo");
      break;
    case 0x10:
      fuzz::Require(reply.pdu.size() == 5 &&
                        std::equal(reply.pdu.begin() + 1, reply.pdu.end(), request.pdu.begin() + 1),
                    "a multiple write is answered with its start and quantity");
      break;
    default:
      fuzz::Fail("only reads and writes are answered without an exception");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const LineConfig kLines[2] = {MakeLine(false), MakeLine(true)};
  fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const uint8_t outcomes_seed = in.Byte();
  const bool cached = mode & 2;
  DoorSession session(
      kLines[mode & 1],
      cached ? CachedWord([](uint8_t station, uint16_t reg) -> std::optional<uint16_t> {
        if (station == 1 && reg == 0) return 235;
        return std::nullopt;
      })
             : CachedWord{});
  const auto body = in.Rest();
  const ByteArray stream(body.begin(), body.end());
  const std::vector<Adu> sent = RequestsIn(stream);

  ByteArray out;
  std::size_t at = 0;
  std::size_t piece = mode % 13 + 1;
  uint8_t outcome_state = outcomes_seed;
  bool open = true;
  while (open) {
    // The line answers whatever the session hands it, one register at a time.
    while (auto request = session.NextForLine()) {
      fuzz::Require(!session.NextForLine(), "one register at a time goes to the line");
      fuzz::Require((request->function == Function::ReadRegisters && request->value == 1) ||
                        request->function == Function::WriteRegister,
                    "the line gets one-register reads and writes only");
      fuzz::Require(request->station >= 1 && request->station <= 247,
                    "the line gets a module's station");
      outcome_state = static_cast<uint8_t>(outcome_state * 37 + 11);
      const uint8_t codes[] = {0, 0, 0, 0x02, kGatewayTargetFailed, kGatewayPathUnavailable};
      session.Done(RegisterOutcome{outcome_state, codes[outcome_state % 6]});
    }
    const ByteArray ready = session.TakeOutput();
    out.insert(out.end(), ready.begin(), ready.end());
    (void)session.TakeNotes();
    if (at >= stream.size()) break;
    if (!session.Hungry()) {
      fuzz::Require(session.NextForLine() || !session.Problem().empty(),
                    "a session that takes nothing more has work for the line");
      break;
    }
    const std::size_t n = std::min(piece, stream.size() - at);
    open = session.Feed(std::span(stream).subspan(at, n));
    at += n;
    piece = (piece * 7 + 3) % 300 + 1;
  }
  fuzz::Require(session.RequestsTaken() <= sent.size(), "no request is taken twice or made up");

  const std::vector<Adu> replies = [&] {
    std::vector<Adu> adus;
    std::span<const uint8_t> rest(out);
    while (!rest.empty()) {
      const AduScan scan = ScanAdu(rest, AduSide::Reply);
      fuzz::Require(scan.state == AduScan::State::Complete, "every reply is a whole ADU");
      adus.push_back(scan.adu);
      rest = rest.subspan(scan.size);
    }
    return adus;
  }();
  fuzz::Require(replies.size() <= session.RequestsTaken(), "no reply without its request");
  if (session.Problem().empty() && session.Hungry()) {
    fuzz::Require(replies.size() == session.RequestsTaken(), "every request taken is answered");
  }
  for (std::size_t i = 0; i < replies.size(); ++i) CheckReply(sent[i], replies[i]);
  if (!session.Problem().empty()) {
    fuzz::Require(!session.Feed(stream), "a malformed stream ends the session for good");
  }
  return 0;
}
