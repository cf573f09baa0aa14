#pragma once
// Whole numbers typed on the simulator's command line.

#include <charconv>
#include <optional>
#include <string>

namespace tqm::sim {

// `text` as a whole number in min..max; nothing for anything else (signs, spaces and
// trailing characters included).
inline std::optional<long> ReadInteger(const std::string& text, long min, long max) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace tqm::sim
