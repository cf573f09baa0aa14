// The hex reader and writer: any text is read or refused, what is read writes back to
// text that reads to the same bytes, and a request text gives a frame that passes its CRC.

#include <string>

#include "fuzz_input.h"
#include "protocol/codec.h"

namespace {
constexpr std::string_view kDelimiters[] = {" ", ",", "  ", "-", ", "};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const std::string_view delimiter = kDelimiters[in.Byte() % std::size(kDelimiters)];
  const std::string_view text = in.RestText();

  const auto bytes = GetByteArrForHexString(text, delimiter);
  if (bytes) {
    fuzz::Require(!bytes->empty(), "an accepted text gives at least one byte");
    const std::string written = GetHEXString(*bytes);
    fuzz::Require(written.size() == bytes->size() * 3 - 1, "three characters per byte");
    const auto again = GetByteArrForHexString(written, " ");
    fuzz::Require(again && *again == *bytes, "written hex reads back to the same bytes");
  }

  const auto frame = MakeRequestFrame(text);
  fuzz::Require(frame.has_value() == GetByteArrForHexString(text, " ").has_value(),
                "a request frame exactly when the text reads");
  if (frame) fuzz::Require(CheckCRC(*frame, frame->size()), "a made frame passes its CRC");
  return 0;
}
