#include "gateway/polled_registers.h"

namespace tqm::gateway {

PolledRegisters::PolledRegisters(const LineConfig& line) : line_(line.name) {
  for (const ModuleConfig& module : line.modules) {
    for (const Parameter* param : module.read) {
      slots_[{module.station, param->reg}].max_age = std::chrono::microseconds(module.interval_us);
    }
  }
}

void PolledRegisters::Put(const Reading& reading, Clock::time_point at) {
  if (reading.line != line_ || !reading.param) return;
  const std::lock_guard lock(mutex_);
  const auto slot = slots_.find({reading.station, reading.param->reg});
  if (slot == slots_.end()) return;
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
