#pragma once
// The fuzz targets' reading of their input: small numbers from the front, the rest as
// bytes or text. Every read is bounded by what is left, so any input is a valid script.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tqm::fuzz {

// A finding: the property named by `what` does not hold. Aborts, so that libFuzzer keeps
// the input and the corpus replay fails under CTest.
[[noreturn]] void Fail(const char* what);

inline void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : rest_(data, size) {}

  bool Empty() const { return rest_.empty(); }
  std::size_t Left() const { return rest_.size(); }

  // One byte, 0 when the input is spent.
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const uint8_t b = rest_.front();
    rest_ = rest_.subspan(1);
    return b;
  }

  // Up to `n` bytes.
  std::span<const uint8_t> Bytes(std::size_t n) {
    const auto taken = rest_.first(std::min(n, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }

  std::span<const uint8_t> Rest() { return Bytes(rest_.size()); }

  std::string_view RestText() {
    const auto bytes = Rest();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  // The rest as a command line: words split at NUL bytes, at most `max` of them.
  std::vector<std::string> RestWords(std::size_t max) {
    std::vector<std::string> words;
    std::string_view rest = RestText();
    while (!rest.empty() && words.size() < max) {
      const auto cut = rest.find('\0');
      words.emplace_back(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return words;
  }

 private:
  std::span<const uint8_t> rest_;
};

// The shortest text of `value` that reads back to exactly `value` (std::from_chars).
inline std::string ExactText(double value) {
  char text[64];
  const auto written = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, written.ptr);
}

}  // namespace tqm::fuzz
