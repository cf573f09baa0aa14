/*
 * Checks ReadRoundedNumber, which reads decimal text with a given separator, scales it by a power
 * of ten and rounds the result to an integer. It returns either the value or a NumberError. Halves
 * round to the even neighbour using the exact digits typed, so a digit far past the half still
 * rounds up.
 */
#include "protocol/number_text.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

struct Case {
  const char* text;
  char separator;
  int scale;
  std::variant<int64_t, NumberError> expected;
};

// The alternatives are compared first, so an error returned where a value was expected fails here
// instead of throwing inside std::get.
void Check(const Case& c) {
  SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" separator '" << c.separator << "' scale "
                                  << c.scale);
  const auto got = ReadRoundedNumber(c.text, c.separator, c.scale);
  ASSERT_EQ(got.index(), c.expected.index());
  if (const auto* value = std::get_if<int64_t>(&c.expected)) {
    EXPECT_EQ(std::get<int64_t>(got), *value);
  } else {
    EXPECT_EQ(std::get<NumberError>(got), std::get<NumberError>(c.expected));
  }
}

constexpr auto kNaN = NumberError::NotANumber;
constexpr auto kTooBig = NumberError::OutOfRange;

TEST(ReadRoundedNumber, RoundsHalvesToTheEvenNeighbourExactly) {
  // At scale 1, "2.25" is 22.5 tenths and goes to the even 22, while "2.35" is 23.5 and goes to
  // 24. The single 1 far down in the long 0.25 row is enough to round up to 3.
  const Case cases[] = {
      {"2.25", '.', 1, 22},
      {"2.35", '.', 1, 24},
      {"2.75", '.', 1, 28},
      {"0.05", '.', 1, 0},
      {"0.15", '.', 1, 2},
      {"0.25", '.', 1, 2},
      {"0.2500000000000000000000001", '.', 1, 3},
      {"0.5", '.', 0, 0},
      {"1.5", '.', 0, 2},
      {"2.5", '.', 0, 2},
      {"-0.5", '.', 0, 0},
      {"-1.5", '.', 0, -2},
      {"-2.5", '.', 0, -2},
      {"-2.51", '.', 0, -3},
      {"2.4999999", '.', 0, 2},
      {"-3276.85", '.', 1, -32768},
      {"3276.75", '.', 1, 32768},  // rounding may leave a range: the caller checks after it
      {"1", '.', 1, 10},
      {"12.", '.', 1, 120},
      {".5", '.', 1, 5},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadRoundedNumber, AcceptsOnlyPlainDecimalTextWithTheGivenSeparator) {
  // Only an optional sign, ASCII digits, at most one separator and surrounding spaces are
  // accepted. Tabs, line ends, grouping, exponents, hex prefixes and non-ASCII digits give
  // NotANumber.
  const Case cases[] = {
      {" 12 ", '.', 0, 12},  // stray spaces around a typed value are harmless
      {"+5", '.', 0, 5},       {"00012", '.', 0, 12},
      {"-0", '.', 0, 0},       {"1,5", ',', 1, 15},
      {"-1,5", ',', 1, -15},   {"", '.', 0, kNaN},
      {" ", '.', 0, kNaN},  // what a read leaves in DEAT, DEDT, fhGPRSaddr
      {"   ", '.', 0, kNaN},   {"-", '.', 0, kNaN},
      {"+", '.', 0, kNaN},     {".", '.', 0, kNaN},
      {"-.", '.', 0, kNaN},    {"1.5", ',', 1, kNaN},  // the other separator
      {"1,5", '.', 1, kNaN},   {"1,000", '.', 0, kNaN},
      {"1 000", '.', 0, kNaN}, {"1.2.3", '.', 0, kNaN},
      {"1e3", '.', 0, kNaN},   {"0x11", '.', 0, kNaN},
      {"abc", '.', 0, kNaN},   {"12a", '.', 0, kNaN},
      {"--1", '.', 0, kNaN},   {"- 1", '.', 0, kNaN},
      {"\t12", '.', 0, kNaN},  {"12\r\n", '.', 0, kNaN},
      {"１２", '.', 0, kNaN},  // full-width digits
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReadRoundedNumber, HugeNumbersAreOutOfRangeNotWrapped) {
  // 10^17 at scale 1 is accepted as 10^18, yet 10^17 + 1 is refused even at scale 0. A text that
  // is not a number reports that first, however long it is.
  const Case cases[] = {
      {"100000000000000000", '.', 1, 1'000'000'000'000'000'000},
      {"100000000000000001", '.', 0, kTooBig},
      {"-99999999999999999999999999", '.', 0, kTooBig},
      {"0000000000000000000000000001", '.', 0, 1},  // leading zeros are not size
      {"99999999999999999999x", '.', 0, kNaN},      // not a number wins over its size
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace tqm
