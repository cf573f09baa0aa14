#pragma once
// The register words a line's polls read last, for the Modbus TCP door's cache: a read of a
// register the gateway polls for that module is answered from here while the word is no
// older than that parameter's interval (its own, or its module's), without touching the line. Its next poll may land a
// little after the interval (the reads of other modules due with it go first), so a word
// stays fresh that much longer: else every client asking in that moment would go to the
// line and add to its load. Only the registers of the configured `read` lists are kept, so
// its size is fixed by the configuration; thread-safe (the line's thread puts, the door's
// thread gets).

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "gateway/config.h"
#include "gateway/reading.h"

namespace tqm::gateway {

class PolledRegisters {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PolledRegisters(const LineConfig& line);

  // Keeps the word of an ok reading of a polled register, stamped `at`; anything else
  // (another line's, a failed read) is ignored. A failed read forgets the word it had.
  void Put(const Reading& reading, Clock::time_point at = Clock::now());
  // The word of `reg` at `station`, while its age at `now` is within its parameter's interval
  // (and the lateness its next poll may have).
  std::optional<uint16_t> Fresh(uint8_t station, uint16_t reg,
                                Clock::time_point now = Clock::now()) const;

 private:
  struct Slot {
    std::chrono::microseconds max_age{0};
    std::optional<std::pair<uint16_t, Clock::time_point>> word;
  };
  const std::string line_;
  mutable std::mutex mutex_;
  std::map<std::pair<uint8_t, uint16_t>, Slot> slots_;
};

}  // namespace tqm::gateway
