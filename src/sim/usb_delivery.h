#pragma once
// The USB side of a serial adapter, between the line and the program. An FTDI-style chip does
// not hand each byte on as it comes: it gathers what the line brings and sends it to the host
// in packets, when a packet's data is full (62 bytes beside its 2 status bytes) or when its
// latency timer runs out with nothing more coming. A program reading such a port sees a reply
// arrive late and all at once, and a long one in pieces of 62 bytes. Pure: times come in,
// bursts go out, so the bursts can be checked on virtual numbers.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "protocol/codec.h"
#include "sim/line_pacer.h"

namespace tqm::sim {

class UsbDelivery {
 public:
  static constexpr std::size_t kPacketData = 62;

  explicit UsbDelivery(uint32_t latencyMs) : latency_(Nanos{latencyMs} * kNanosPerMs) {}

  // A byte complete at the adapter at `at` (times in the order the bytes came).
  void Arrive(uint8_t byte, Nanos at);
  // When the next burst is due; nothing while the adapter holds nothing.
  std::optional<Nanos> NextRelease() const;
  // The bursts due by `now`, in order: every full packet, then what is left once the latency
  // has passed since the last byte came.
  std::vector<ByteArray> TakeDue(Nanos now);

 private:
  struct Burst {
    Nanos at;
    ByteArray bytes;
  };

  Nanos latency_;
  std::deque<Burst> full_;
  ByteArray gathering_;
  Nanos lastArrival_ = 0;
};

}  // namespace tqm::sim
