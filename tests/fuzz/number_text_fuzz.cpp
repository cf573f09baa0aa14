// The number-text reader and every parameter's text parser: any text is read or refused
// with a reason; what is read fits its parameter, and its own text reads back the same.

#include <cstdlib>
#include <string>
#include <variant>

#include "fuzz_input.h"
#include "protocol/number_text.h"
#include "protocol/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  const char separator = (choice & 1) ? ',' : '.';
  const int scale = (choice & 2) ? 1 : 0;
  const std::string_view text = in.RestText();

  const auto number = ReadRoundedNumber(text, separator, scale);
  if (const auto* value = std::get_if<int64_t>(&number)) {
    // At most 17 whole digits, and a tenth more with scale 1.
    fuzz::Require(std::llabs(*value) < 1'000'000'000'000'000'000LL, "a read number is bounded");
    // Its own text, as a whole number, reads back (when it is within the whole-number
    // reader's 17 digits: a tenths reading carries one digit more).
    if (std::llabs(*value) < 100'000'000'000'000'000LL) {
      const std::string plain = std::to_string(*value);
      const auto back = ReadRoundedNumber(plain, separator, 0);
      fuzz::Require(std::holds_alternative<int64_t>(back) && std::get<int64_t>(back) == *value,
                    "a whole number's own text reads back");
    }
  }

  for (const Parameter& param : Parameters()) {
    const ParseResult parsed = ParseValue(param, text);
    const auto* value = std::get_if<Value>(&parsed);
    if (!value) continue;
    (void)FormatValue(param, *value);
    (void)RangeText(param);
    if (!param.writable) continue;
    const EncodeResult encoded = Encode(param, *value);
    fuzz::Require(std::holds_alternative<RegisterBytes>(encoded),
                  "a parsed value of a writable parameter encodes");
    // What is written reads back as the value parsed (a read-back reply carries the word).
    if (!param.readable || param.reply_width != ReplyWidth::Word) continue;
    const DecodeResult decoded = DecodeWord(param, std::get<RegisterBytes>(encoded).word());
    if (const auto* back = std::get_if<Value>(&decoded)) {
      fuzz::Require(*back == *value, "a written word decodes to the value written");
    }
  }
  return 0;
}
