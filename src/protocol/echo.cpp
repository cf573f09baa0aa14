#include "protocol/echo.h"

#include <algorithm>

#include "protocol/codec.h"

namespace tqm {
namespace {
constexpr uint8_t kWriteRegister = 0x06;
}  // namespace

EchoSplit SplitEcho(std::span<const uint8_t> received, std::span<const uint8_t> sent) {
  const EchoSplit none{{}, received};
  if (sent.empty() || received.size() < sent.size() ||
      !std::equal(sent.begin(), sent.end(), received.begin())) {
    return none;
  }
  const std::span<const uint8_t> rest = received.subspan(sent.size());
  if (rest.empty()) {
    const bool write = sent.size() > 1 && sent[1] == kWriteRegister;
    return write ? none : EchoSplit{received, rest};
  }
  if (!CheckCRC(rest, rest.size())) return none;
  return EchoSplit{received.first(sent.size()), rest};
}

}  // namespace tqm
