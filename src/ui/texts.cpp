/*
 * Supplies a translator that hands back each source text unchanged, and fills the numbered
 * placeholders %1 to %9 of a pattern with the arguments given.
 */
#include "ui/texts.h"

#include <vector>

namespace tqm {
namespace {

class Source final : public ITranslator {
 public:
  std::string translate(std::string_view, std::string_view source,
                        std::string_view) const override {
    return std::string(source);
  }
};

}  // namespace

const ITranslator& SourceTexts() {
  static const Source source;
  return source;
}

std::string WithArgs(std::string_view pattern, std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> values(args);
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Only one digit is read, and an unmatched placeholder is copied as it stands: with one
    // argument "5", "COM-%1, %3" gives "COM-5, %3".
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < values.size()) {
        out += values[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace tqm
