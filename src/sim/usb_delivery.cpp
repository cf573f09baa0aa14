#include "sim/usb_delivery.h"

namespace tqm::sim {

void UsbDelivery::Arrive(uint8_t byte, Nanos at) {
  gathering_.push_back(byte);
  lastArrival_ = at;
  if (gathering_.size() == kPacketData) {
    full_.push_back({at, std::move(gathering_)});
    gathering_.clear();
  }
}

std::optional<Nanos> UsbDelivery::NextRelease() const {
  if (!full_.empty()) return full_.front().at;
  if (!gathering_.empty()) return lastArrival_ + latency_;
  return std::nullopt;
}

std::vector<ByteArray> UsbDelivery::TakeDue(Nanos now) {
  std::vector<ByteArray> bursts;
  while (!full_.empty() && full_.front().at <= now) {
    bursts.push_back(std::move(full_.front().bytes));
    full_.pop_front();
  }
  // The timer only runs for what is gathering once the full packets before it have gone.
  if (full_.empty() && !gathering_.empty() && lastArrival_ + latency_ <= now) {
    bursts.push_back(std::move(gathering_));
    gathering_.clear();
  }
  return bursts;
}

}  // namespace tqm::sim
