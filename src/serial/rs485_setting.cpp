/*
 * Reads the "Ports/RS485" text into an Rs485Request. The text is trimmed; empty or "off" and "on"
 * are accepted in any case, and anything else is split at the first comma, with each half read by
 * Delay. Any other form gives nullopt.
 */
#include "serial/rs485_setting.h"

#include <cctype>
#include <charconv>
#include <string>

namespace tqm {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Only `text` is lowered, so `word` must be written in lowercase: "ON" matches "on".
bool SameWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

// Each half is trimmed first, so " 5 " reads as 5. from_chars accepts a minus sign for int, so
// "-1" parses and is refused by the range check.
std::optional<int> Delay(std::string_view text) {
  text = Trimmed(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 0 || value > kRs485MaxDelayMs) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Rs485Request> ParseRs485Setting(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || SameWord(text, "off")) return Rs485Request{};
  if (SameWord(text, "on")) return Rs485Request{true, 0, 0};
  const auto comma = text.find(',');
  // Example: "1,2,3" splits into "1" and "2,3"; the second half does not parse whole, so the text
  // is refused.
  if (comma == std::string_view::npos) return std::nullopt;
  const auto before = Delay(text.substr(0, comma));
  const auto after = Delay(text.substr(comma + 1));
  if (!before || !after) return std::nullopt;
  return Rs485Request{true, *before, *after};
}

}  // namespace tqm
