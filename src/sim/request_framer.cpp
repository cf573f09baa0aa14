#include "sim/request_framer.h"

#include <optional>

namespace tqm::sim {
namespace {

// Length of the request that starts at `at`, judged from its function code (and, for the
// writes of several values, its byte count); nothing while too few bytes are there to tell.
std::optional<std::size_t> RequestLength(const ByteArray& b, std::size_t at) {
  if (b.size() < at + 2) return std::nullopt;
  switch (b[at + 1]) {
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
      return 4;
    case 0x0F:
    case 0x10:
      if (b.size() < at + 7) return std::nullopt;
      return 9 + std::size_t{b[at + 6]};
    case 0x16:
      return 10;
    case 0x17:
      if (b.size() < at + 11) return std::nullopt;
      return 13 + std::size_t{b[at + 10]};
    default:
      // Reads, single writes and every function we do not know: the 8-byte layout.
      return 8;
  }
}

}  // namespace

uint32_t FrameGapMs(int32_t baud, uint32_t floorMs) {
  if (baud <= 0) return floorMs;
  const uint32_t ms = static_cast<uint32_t>((35 * 11 * 1000 + 10 * baud - 1) / (10 * baud));
  return ms > floorMs ? ms : floorMs;
}

std::vector<ByteArray> RequestFramer::Feed(std::span<const uint8_t> bytes, uint64_t nowMs) {
  std::vector<ByteArray> frames;
  if (bytes.empty()) return frames;
  if (!buffer_.empty() && nowMs - lastByteAt_ > gapMs_) buffer_.clear();
  lastByteAt_ = nowMs;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() > kMaxFrame) {
    buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(kMaxFrame));
  }

  std::size_t at = 0;
  while (at < buffer_.size()) {
    const auto length = RequestLength(buffer_, at);
    if (length && at + *length <= buffer_.size() &&
        CheckCRC(std::span(buffer_).subspan(at, *length), *length)) {
      frames.emplace_back(buffer_.begin() + static_cast<std::ptrdiff_t>(at),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(at + *length));
      // What lay before a good frame was garbage.
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at + *length));
      at = 0;
      continue;
    }
    ++at;
  }
  return frames;
}

}  // namespace tqm::sim
