#include "protocol/number_text.h"

namespace tqm {
namespace {

// Whole parts beyond this cannot fit any register even after the 32-bit wrap the tool
// allows, and stopping here keeps the arithmetic inside int64_t for any length of text.
constexpr int64_t kMagnitudeCap = 100'000'000'000'000'000;  // 10^17

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::variant<int64_t, NumberError> ReadRoundedNumber(std::string_view text, char decimal_separator,
                                                     int scale) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return NumberError::NotANumber;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);

  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }

  // The digits are read as one run: whole digits, then the first `scale` fraction digits,
  // make the magnitude; the fraction digits after them only decide the rounding.
  int64_t magnitude = 0;
  bool too_large = false;
  int digits = 0;
  bool seen_separator = false;
  int fraction_digits = 0;
  int first_dropped = -1;       // the first digit past the kept ones, -1 when none
  bool dropped_beyond = false;  // any non-zero digit after that one
  for (char c : text) {
    if (c == decimal_separator) {
      if (seen_separator) return NumberError::NotANumber;
      seen_separator = true;
      continue;
    }
    if (!IsDigit(c)) return NumberError::NotANumber;
    ++digits;
    const int d = c - '0';
    if (seen_separator && fraction_digits++ >= scale) {
      if (first_dropped < 0) {
        first_dropped = d;
      } else if (d != 0) {
        dropped_beyond = true;
      }
      continue;
    }
    if (!too_large) {
      magnitude = magnitude * 10 + d;
      too_large = magnitude > kMagnitudeCap;
    }
  }
  if (digits == 0) return NumberError::NotANumber;
  if (too_large) return NumberError::OutOfRange;
  // Fewer fraction digits than the scale: the missing ones are zeros.
  for (int i = seen_separator ? fraction_digits : 0; i < scale; ++i) magnitude *= 10;

  // Half to even on the magnitude is the same as on the signed value: the rule is symmetric.
  const bool above_half = first_dropped > 5 || (first_dropped == 5 && dropped_beyond);
  const bool exactly_half = first_dropped == 5 && !dropped_beyond;
  if (above_half || (exactly_half && magnitude % 2 != 0)) ++magnitude;
  return negative ? -magnitude : magnitude;
}

}  // namespace tqm
