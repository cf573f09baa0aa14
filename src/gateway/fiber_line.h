#pragma once
// A line and a clock for code that runs on a fiber (fiber_host.h): the same blocking calls
// the exchange makes on a thread of its own, with every wait handed to the host, so many
// lines share one thread and its wakes.

#include <memory>

#include "gateway/fiber_host.h"
#include "master/line.h"

namespace tqm::gateway {

class FiberClock : public master::IClock {
 public:
  explicit FiberClock(Fiber& fiber) : fiber_(fiber) {}
  master::Micros Now() override { return fiber_.Now(); }
  void SleepUntil(master::Micros until) override { fiber_.SleepUntil(until); }

 private:
  Fiber& fiber_;
};

// Waits for its inner line's bytes through the fiber; a line without a poll handle is read
// as it is (its waits then hold the host's thread, which only a fake line may do).
class FiberLine : public master::ILine {
 public:
  FiberLine(std::unique_ptr<master::ILine> inner, Fiber& fiber)
      : inner_(std::move(inner)), fiber_(fiber), clock_(fiber) {}

  std::optional<master::LineError> Configure(const master::LinkSettings& settings) override {
    return inner_->Configure(settings);
  }
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override {
    return inner_->Write(bytes);
  }
  master::ReadResult Read(std::span<uint8_t> buffer, master::Micros deadline) override;
  void DiscardInput() override { inner_->DiscardInput(); }
  bool IsNetwork() const override { return inner_->IsNetwork(); }
  std::string GatewayName() const override { return inner_->GatewayName(); }
  int PollHandle() const override { return inner_->PollHandle(); }
  master::IClock& Clock() override {
    return inner_->PollHandle() < 0 ? inner_->Clock() : clock_;
  }

 private:
  std::unique_ptr<master::ILine> inner_;
  Fiber& fiber_;
  FiberClock clock_;
};

}  // namespace tqm::gateway
