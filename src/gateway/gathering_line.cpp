#include "gateway/gathering_line.h"

#include <algorithm>

#include "master/exchange.h"
#include "master/line_timing.h"
#include "protocol/frames.h"

namespace tqm::gateway {
namespace {

// The reply a request of one register asks for: a read's 5 bytes and two per register, a
// write's echo of 8; 0 for anything else. An exception (5 bytes) is shorter, which only
// makes the wait for it longer than needed.
std::size_t ExpectedReply(std::span<const uint8_t> request) {
  if (request.size() != 8) return 0;
  if (request[1] == static_cast<uint8_t>(Function::ReadRegisters)) {
    return 5 + 2 * static_cast<std::size_t>(request[4] << 8 | request[5]);
  }
  if (request[1] == static_cast<uint8_t>(Function::WriteRegister)) return 8;
  return 0;
}

}  // namespace

GatheringLine::GatheringLine(std::unique_ptr<master::ILine> inner, const master::LinkSettings& link,
                             int gap_ms)
    : inner_(std::move(inner)), link_(link), gap_ms_(gap_ms) {}

std::optional<master::LineError> GatheringLine::Configure(const master::LinkSettings& settings) {
  link_ = settings;
  return inner_->Configure(settings);
}

std::optional<master::LineError> GatheringLine::Write(std::span<const uint8_t> bytes) {
  request_.assign(bytes.begin(), bytes.end());
  sent_ = inner_->Clock().Now();
  first_read_ = true;
  return inner_->Write(bytes);
}

master::Micros GatheringLine::LastArrival() {
  return ended_ ? *ended_ : inner_->LastArrival();
}

master::ReadResult GatheringLine::Read(std::span<uint8_t> buffer, master::Micros deadline) {
  ended_.reset();
  const std::size_t expected = ExpectedReply(request_);
  // Only the reply to a request of known shape is gathered; whatever else is read (the
  // rest of a reply that was not whole, a drain) is handed on as it arrives.
  if (!first_read_ || expected == 0 || inner_->IsNetwork()) return inner_->Read(buffer, deadline);
  first_read_ = false;
  return Gather(buffer, deadline, expected);
}

master::ReadResult GatheringLine::Gather(std::span<uint8_t> buffer, master::Micros deadline,
                                         std::size_t expected) {
  master::IClock& clock = inner_->Clock();
  const auto station = request_[0];
  const auto function = static_cast<Function>(request_[1]);
  clock.SleepUntil(std::min(deadline, sent_ + master::FrameTime(link_, request_.size()) +
                                          master::FrameTime(link_, expected)));
  std::size_t have = 0;
  master::Micros seen = clock.Now();  // `have` bytes were in by then
  master::ReadResult got = inner_->Read(buffer, seen);
  while (true) {
    const auto* count = std::get_if<std::size_t>(&got);
    if (!count) return got;
    have += *count;
    const auto spot = master::LocateReply(buffer.first(have), request_, station, function);
    if (spot.state == master::ReplySpot::State::Complete) {
      ended_ = seen;
      return have;
    }
    if (spot.state == master::ReplySpot::State::Damaged || have >= buffer.size()) return have;
    if (spot.start < have) {
      // The reply has begun: its remaining characters follow without a pause, so they are
      // off the wire by `seen` and their own time, and the line is idle a gap later.
      const std::size_t whole = spot.start + (spot.length ? spot.length : expected);
      const master::Micros end =
          seen + master::CharTime(link_) * static_cast<master::Micros>(whole > have ? whole - have : 0);
      clock.SleepUntil(end + master::IdleGap(link_, gap_ms_));
      got = inner_->Read(buffer.subspan(have), clock.Now());
      const auto* more = std::get_if<std::size_t>(&got);
      if (!more) return got;
      have += *more;
      // Taken whole: it ended by `end`. Otherwise its end is not known and the exchange
      // reads on.
      if (master::LocateReply(buffer.first(have), request_, station, function).state ==
          master::ReplySpot::State::Complete) {
        ended_ = end;
      }
      return have;
    }
    // Nothing of the reply yet (or only our own echo, or stray bytes): wait for its start.
    if (clock.Now() >= deadline) return have;
    got = inner_->Read(buffer.subspan(have), deadline);
    if (const auto* n = std::get_if<std::size_t>(&got); n && *n == 0) return have;
    seen = clock.Now();
  }
}

}  // namespace tqm::gateway
