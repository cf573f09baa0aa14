#include "sim/module_receiver.h"

#include <algorithm>

namespace tqm::sim {
namespace {

// A pseudo-terminal delivers a program's write at once, so the RTU gap of 3.5 characters is
// kept with a floor that scheduling jitter does not reach.
constexpr uint32_t kGapFloorMs = 5;

uint64_t ToMs(Nanos t) {
  return t / kNanosPerMs;
}

}  // namespace

ModuleReceiver::ModuleReceiver(const LineSettings& line)
    : framer_(FrameGapMs(line.baud, kGapFloorMs)) {}

void ModuleReceiver::Hear(std::span<const uint8_t> chunk, const LineSettings& line, Nanos now,
                          bool paced) {
  if (chunk.empty()) return;
  const Nanos start = std::max(now, freeAt_);
  const auto times = CharacterTimes(chunk.size(), line, start, paced);
  for (std::size_t i = 0; i < chunk.size(); ++i) heard_.push_back({times[i], chunk[i]});
  freeAt_ = times.back();
}

void ModuleReceiver::Forget() {
  framer_.Reset();
  heard_.clear();
}

void ModuleReceiver::DropNext() {
  if (!heard_.empty()) heard_.pop_front();
  framer_.Reset();
}

std::optional<Nanos> ModuleReceiver::NextAt() const {
  if (heard_.empty()) return std::nullopt;
  return heard_.front().at;
}

std::vector<ByteArray> ModuleReceiver::TakeNext(const LineSettings& line) {
  if (heard_.empty()) return {};
  const Heard heard = heard_.front();
  heard_.pop_front();
  framer_.SetGap(FrameGapMs(line.baud, kGapFloorMs));
  return framer_.Feed(std::span(&heard.byte, 1), ToMs(heard.at));
}

}  // namespace tqm::sim
