/*
 * Keeps a line's outside requests in a bounded FIFO guarded by a mutex, which the line drains with
 * Pop between polls. Refuse answers any request that cannot go there. Push merges gets for the
 * same station and parameter into one queued read. Stop refuses everything left, so a queued
 * request is answered either by the line or by Refuse.
 */
#include "gateway/line_requests.h"

#include <chrono>

#include "protocol/mbap.h"

namespace tqm::gateway {

// Each kind is answered as failed through its own callback: a set as an unsent port failure, a raw
// request with no frame, every joined get with the reason, and a register with
// kGatewayPathUnavailable.
void Refuse(LineRequest& request, const std::string& why) {
  if (auto* set = std::get_if<SetRequest>(&request)) {
    if (set->done) {
      set->done(SetOutcome{false, std::nullopt,
                           master::ModuleFailure{master::ModuleFault::Port, why}, {}});
    }
  } else if (auto* raw = std::get_if<RawRequest>(&request)) {
    if (raw->done) raw->done(std::nullopt);
  } else if (auto* get = std::get_if<GetRequest>(&request)) {
    for (const GetDone& done : get->waiting) {
      if (done) done(GetOutcome{false, std::nullopt, why});
    }
  } else if (auto* reg = std::get_if<RegisterRequest>(&request)) {
    if (reg->done) reg->done(RegisterOutcome{0, kGatewayPathUnavailable});
  }
}

bool RequestQueue::Push(LineRequest request) {
  std::string why;
  {
    const std::lock_guard lock(mutex_);
    GetRequest* joined = nullptr;
    if (const auto* get = std::get_if<GetRequest>(&request)) {
      for (LineRequest& queued : queue_) {
        auto* other = std::get_if<GetRequest>(&queued);
        if (other && other->station == get->station && other->param == get->param) joined = other;
      }
    }
    // Stopping is checked first, so once Stop has run a get is refused rather than joined.
    if (stopped_) {
      why = "the gateway is stopping";
    } else if (joined) {
      auto& waiting = std::get<GetRequest>(request).waiting;
      joined->waiting.insert(joined->waiting.end(), std::make_move_iterator(waiting.begin()),
                             std::make_move_iterator(waiting.end()));
      // A joined get returns without calling changed_, because it adds no work, only another
      // callback on the queued read.
      return true;
    } else if (queue_.size() >= bound_) {
      why = "the line is busy: " + std::to_string(queue_.size()) + " requests are waiting";
    } else {
      queue_.push_back(std::move(request));
      wake_.notify_one();
    }
  }
  if (why.empty()) {
    if (changed_) changed_();
    return true;
  }
  // Refuse runs after the lock is released, so its callbacks never run under the queue's mutex.
  Refuse(request, why);
  return false;
}

std::optional<LineRequest> RequestQueue::Pop() {
  const std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  LineRequest request = std::move(queue_.front());
  queue_.pop_front();
  return request;
}

bool RequestQueue::Empty() const {
  const std::lock_guard lock(mutex_);
  return queue_.empty();
}

void RequestQueue::WaitUntil(master::Micros until) {
  // until is read as microseconds since the steady clock's epoch.
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(until));
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakes; the wait also ends at the deadline with nothing queued.
  wake_.wait_until(lock, deadline, [this] { return stopped_ || !queue_.empty(); });
}

void RequestQueue::Stop() {
  std::deque<LineRequest> left;
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    // Swapping the queue out under the lock lets the refusals run outside it, and any later Push
    // is refused as stopping.
    left.swap(queue_);
    wake_.notify_all();
  }
  for (LineRequest& request : left) Refuse(request, "the gateway is stopping");
  if (changed_) changed_();
}

bool RequestQueue::Stopped() const {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

}  // namespace tqm::gateway
