/*
 * Keeps the last good word of each polled register on one line, with the age past which it is no
 * longer fresh. The constructor fixes the slots and their ages, Put records this line's readings,
 * and Fresh gives a word only while it is young enough.
 */
#include "gateway/polled_registers.h"

#include "master/line_timing.h"
#include "serial/net_address.h"

namespace tqm::gateway {
namespace {

// How late a module's next poll may land: due reads of the line's other modules may go
// before it, each within the line's response timeout.
std::chrono::microseconds PollLateness(const LineConfig& line) {
  std::size_t reads = 0;
  for (const ModuleConfig& m : line.modules) reads += m.read.size();
  // Without a configured timeout, the link's default is used.
  const int timeout_ms = line.timeout_ms.value_or(
      master::DefaultTimeoutMs(line.link, 8, 7, HasNetScheme(line.port)));
  // For example, three modules with two reads each and a 100 ms timeout give 600 ms.
  return std::chrono::milliseconds(static_cast<int64_t>(reads) * timeout_ms);
}

}  // namespace

PolledRegisters::PolledRegisters(const LineConfig& line) : line_(line.name) {
  const auto lateness = PollLateness(line);
  for (const ModuleConfig& module : line.modules) {
    for (const PolledParameter& polled : module.read) {
      // A 1 s interval with 600 ms lateness allows a word to be 1.6 s old.
      slots_[{module.station, polled.param->reg}].max_age =
          std::chrono::microseconds(polled.interval_us) + lateness;
    }
  }
}

void PolledRegisters::Put(const Reading& reading, Clock::time_point at) {
  if (reading.line != line_ || !reading.param) return;
  const std::lock_guard lock(mutex_);
  const auto slot = slots_.find({reading.station, reading.param->reg});
  if (slot == slots_.end()) return;
  // Cleared before the status check, so a failed read stops an older word from counting as fresh.
  slot->second.word.reset();
  if (reading.status != ReadingStatus::Ok || !reading.word) return;
  slot->second.word = std::pair{*reading.word, at};
}

std::optional<uint16_t> PolledRegisters::Fresh(uint8_t station, uint16_t reg,
                                               Clock::time_point now) const {
  const std::lock_guard lock(mutex_);
  const auto slot = slots_.find({station, reg});
  if (slot == slots_.end() || !slot->second.word) return std::nullopt;
  const auto& [word, at] = *slot->second.word;
  if (now - at > slot->second.max_age) return std::nullopt;
  return word;
}

}  // namespace tqm::gateway
