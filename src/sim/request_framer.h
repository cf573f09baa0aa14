#pragma once
// The module's receive side: turns the bytes arriving on the line into request frames.
//
// A pause longer than the frame gap ends whatever was being received (the RTU rule of 3.5
// character times of silence). Within a burst, a frame is found by its CRC: at each position
// the length that the function code implies is tried, so garbage in front of a request, a
// request that comes in pieces and several requests in one burst all come out right, and a
// garbage byte never wedges the receiver. The buffer is bounded, whatever arrives.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/codec.h"

namespace tqm::sim {

class RequestFramer {
 public:
  // The largest RTU frame; older bytes beyond this are dropped.
  static constexpr std::size_t kMaxFrame = 256;

  explicit RequestFramer(uint32_t gapMs) : gapMs_(gapMs) {}

  // Adds bytes received at `nowMs` and returns the complete frames (CRC checked) found.
  std::vector<ByteArray> Feed(std::span<const uint8_t> bytes, uint64_t nowMs);
  // Forgets everything received so far.
  void Reset() { buffer_.clear(); }
  void SetGap(uint32_t gapMs) { gapMs_ = gapMs; }
  std::size_t Pending() const { return buffer_.size(); }

 private:
  uint32_t gapMs_;
  uint64_t lastByteAt_ = 0;
  ByteArray buffer_;
};

// 3.5 character times (11 bits each, the longest 8-bit character) at `baud`, in whole
// milliseconds rounded up, but never below `floorMs`.
uint32_t FrameGapMs(int32_t baud, uint32_t floorMs);

}  // namespace tqm::sim
