// The shared line's listener: a client's byte stream, cut into pieces anywhere, is read into
// request frames. The reader never holds more than one frame's bytes, gives only whole
// frames whose CRC agrees, accounts for every byte (taken, dropped or waiting), finds every
// frame a client sends cleanly one after another, and what it hands to the line is a
// one-register read or a write; anything else is answered in the module's place with a
// well-formed exception reply.

#include <numeric>
#include <variant>
#include <vector>

#include "fuzz_input.h"
#include "gateway/shared_frames.h"
#include "protocol/codec.h"

namespace {

using namespace tqm;
using namespace tqm::gateway;

void CheckClassified(const ByteArray& frame) {
  const auto what = ClassifyRequest(frame);
  if (const auto* request = std::get_if<SharedRequest>(&what)) {
    fuzz::Require(request->station == frame[0], "a request keeps its station");
    fuzz::Require((request->function == Function::ReadRegisters && frame[1] == 0x03 &&
                   request->value == 1) ||
                      (request->function == Function::WriteRegister && frame[1] == 0x06),
                  "only one-register reads and writes reach the line");
    return;
  }
  const ByteArray& answer = std::get<GatewayAnswer>(what).frame;
  fuzz::Require(answer.size() == 5 && CheckCRC(answer, answer.size()) && answer[0] == frame[0] &&
                    answer[1] == (frame[1] | 0x80) && (answer[2] == kIllegalFunction ||
                                                       answer[2] == kIllegalDataValue),
                "what the gateway answers itself is a well-formed exception reply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  // Clean mode: the input's bytes become frames sent back to back (each 6 bytes and its
  // CRC), all of which must be found; otherwise the bytes are a stream as it comes.
  const bool clean = in.Byte() & 1;
  const uint8_t cuts_seed = in.Byte();
  ByteArray stream;
  std::size_t clean_frames = 0;
  if (clean) {
    while (in.Left() >= 6) {
      const auto body = in.Bytes(6);
      const ByteArray frame = WithCrc(ByteArray(body.begin(), body.end()));
      stream.insert(stream.end(), frame.begin(), frame.end());
      ++clean_frames;
    }
  } else {
    const auto body = in.Rest();
    stream.assign(body.begin(), body.end());
  }

  RequestReader reader;
  std::vector<ByteArray> frames;
  std::size_t at = 0;
  std::size_t piece = cuts_seed % 11 + 1;
  while (at < stream.size()) {
    const std::size_t n = std::min(piece, stream.size() - at);
    for (ByteArray& f : reader.Feed(std::span(stream).subspan(at, n))) frames.push_back(std::move(f));
    fuzz::Require(reader.Pending() < RequestReader::kFrameSize, "the reader holds less than a frame");
    at += n;
    piece = (piece * 7 + 3) % 13 + 1;
  }
  for (const ByteArray& frame : frames) {
    fuzz::Require(frame.size() == RequestReader::kFrameSize && CheckCRC(frame, frame.size()),
                  "a frame handed on is whole and its CRC agrees");
    CheckClassified(frame);
  }
  fuzz::Require(frames.size() * RequestReader::kFrameSize + reader.Dropped() + reader.Pending() ==
                    stream.size(),
                "every byte is taken, dropped or waiting");
  if (clean) {
    fuzz::Require(frames.size() == clean_frames && reader.Dropped() == 0,
                  "frames sent back to back are all found");
    for (std::size_t i = 0; i < frames.size(); ++i) {
      fuzz::Require(std::equal(frames[i].begin(), frames[i].end(), stream.begin() + i * 8),
                    "the frames found are the frames sent, in order");
    }
  }
  return 0;
}
