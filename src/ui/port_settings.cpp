/*
 * Converts the settings' stored text and the port list's "COM<n>" entries to numbers and back, and
 * selects a list entry by its text; the port panel reads and writes its remembered values through
 * these.
 */
#include "ui/port_settings.h"

#include <charconv>

namespace tqm {

std::optional<int32_t> ParseStoredNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars takes no plus sign, so one is dropped first; "+-3" keeps its "+" and fails.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string PortEntryText(int32_t port) {
  return "COM" + std::to_string(port);
}

std::optional<int32_t> PortOfEntry(std::string_view entry) {
  if (entry.substr(0, 3) != "COM") return std::nullopt;
  const auto digits = entry.substr(3);
  // A digit must follow "COM", so "COM 3" and "COM-3" are refused rather than trimmed or signed by
  // the number reader.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  return ParseStoredNumber(digits);
}

bool SelectEntry(IListBox& list, std::string_view entry) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list.ItemText(i) == entry) return list.SetSelected(i);
  }
  return false;
}

}  // namespace tqm
