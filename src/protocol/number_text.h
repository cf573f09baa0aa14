#pragma once
// Numbers typed into the window's boxes, read exactly: the decimal text is never turned into
// a binary fraction, so 2.25 tenths-encoded is exactly 22.5 and rounds to 22, not 23.

#include <cstdint>
#include <string_view>
#include <variant>

namespace tqm {

enum class NumberError {
  NotANumber,  // empty, only spaces, letters, the other decimal separator, a lone sign...
  OutOfRange,  // a number, but far beyond any register (more than 17 whole digits)
};

// Reads `text` as a decimal number written with `decimal_separator` and gives
// value x 10^scale rounded to a whole number, halves to the even neighbour.
//
// Accepted: spaces around the number (a stray space typed before or after a value is
// harmless, while a box holding only spaces, as a read leaves DEAT or fhGPRSaddr, still
// is not a number), one optional sign '+' or '-', digits with at most one separator, at
// least one digit (".5" and "5." are numbers). Refused: digit grouping, exponents, any
// other character. `scale` is 0 (whole numbers) or 1 (tenths).
std::variant<int64_t, NumberError> ReadRoundedNumber(std::string_view text, char decimal_separator,
                                                     int scale);

}  // namespace tqm
