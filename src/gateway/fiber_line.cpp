#include "gateway/fiber_line.h"

namespace tqm::gateway {

master::ReadResult FiberLine::Read(std::span<uint8_t> buffer, master::Micros deadline) {
  const int handle = inner_->PollHandle();
  if (handle < 0) return inner_->Read(buffer, deadline);
  while (true) {
    // What has come, without waiting.
    master::ReadResult got = inner_->Read(buffer, 0);
    if (const auto* n = std::get_if<std::size_t>(&got); !n || *n > 0) return got;
    const Fiber::Woken woken = fiber_.WaitReadable(handle, deadline);
    // The host may wake a fiber up to its slack late: what came by then is still taken.
    if (woken == Fiber::Woken::Deadline) return inner_->Read(buffer, 0);
    // A hang-up is the line's to tell: its own short wait sees it and says so.
    if (woken == Fiber::Woken::HungUp) return inner_->Read(buffer, fiber_.Now() + 1000);
  }
}

}  // namespace tqm::gateway
