#include "gateway/gathering_line.h"

#include <algorithm>

#include "protocol/frames.h"
#include "master/line_timing.h"

namespace tqm::gateway {

GatheringLine::GatheringLine(std::unique_ptr<master::ILine> inner, const master::LinkSettings& link)
    : inner_(std::move(inner)), link_(link) {}

std::optional<master::LineError> GatheringLine::Configure(const master::LinkSettings& settings) {
  link_ = settings;
  return inner_->Configure(settings);
}

std::optional<master::LineError> GatheringLine::Write(std::span<const uint8_t> bytes) {
  // The reply a request of one register asks for: a read's 5 bytes and two per register, a
  // write's echo of 8. An exception (5 bytes) is shorter; it is then taken a little later.
  expected_ = 0;
  if (bytes.size() == 8 && bytes[1] == static_cast<uint8_t>(Function::ReadRegisters)) {
    expected_ = 5 + 2 * static_cast<std::size_t>(bytes[4] << 8 | bytes[5]);
  } else if (bytes.size() == 8 && bytes[1] == static_cast<uint8_t>(Function::WriteRegister)) {
    expected_ = 8;
  }
  first_read_ = true;
  return inner_->Write(bytes);
}

master::ReadResult GatheringLine::Read(std::span<uint8_t> buffer, master::Micros deadline) {
  master::ReadResult got = inner_->Read(buffer, deadline);
  const auto* count = std::get_if<std::size_t>(&got);
  // Only the start of a reply is judged; whatever else comes (an echo, stray bytes, the rest
  // of a frame of unknown shape) is handed on as it arrives.
  if (!count || *count == 0 || !first_read_ || inner_->IsNetwork()) return got;
  first_read_ = false;
  std::size_t have = *count;
  if (expected_ <= have || have >= buffer.size()) return got;
  master::IClock& clock = inner_->Clock();
  const master::Micros due =
      std::min(deadline, clock.Now() + master::CharTime(link_) *
                                           static_cast<master::Micros>(expected_ - have));
  clock.SleepUntil(due);
  master::ReadResult more = inner_->Read(buffer.subspan(have), clock.Now());
  if (const auto* n = std::get_if<std::size_t>(&more)) have += *n;
  return have;
}

}  // namespace tqm::gateway
