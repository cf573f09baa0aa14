/*
 * Answers text look-ups from a constant table built in sorted order, by binary search on the
 * triple of context, source and disambiguation. The static_assert stops the build if the generated
 * rows are out of order, which lower_bound relies on. A text with no entry comes back as its
 * source.
 */
#include "platform/english_texts.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace tqm {
namespace {

struct Row {
  std::string_view context;
  std::string_view source;
  std::string_view disambiguation;
  std::string_view translation;
};

// Sorted by context, source and disambiguation, as bytes.
constexpr Row kRows[] = {
#include "english_rows.inc"
};

// std::tie orders rows field by field: context first, then source, then disambiguation.
constexpr auto Key(const Row& row) {
  return std::tie(row.context, row.source, row.disambiguation);
}
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const Row& a, const Row& b) { return Key(a) < Key(b); }));

const Row* Find(std::string_view context, std::string_view source,
                std::string_view disambiguation) {
  // The translation stays empty because Key never reads it.
  const Row wanted{context, source, disambiguation, {}};
  const Row* row = std::lower_bound(std::begin(kRows), std::end(kRows), wanted,
                                    [](const Row& a, const Row& b) { return Key(a) < Key(b); });
  // lower_bound gives the first row not below the key; only a row equal on all three fields counts
  // as found.
  return row != std::end(kRows) && Key(*row) == Key(wanted) ? row : nullptr;
}

class English final : public ITranslator {
 public:
  std::string translate(std::string_view context, std::string_view source,
                        std::string_view disambiguation) const override {
    const Row* row = Find(context, source, disambiguation);
    // As Qt's translator: a disambiguation without an entry of its own takes the plain one.
    if (!row && !disambiguation.empty()) row = Find(context, source, {});
    return std::string(row ? row->translation : source);
  }
};

}  // namespace

const ITranslator& EnglishTexts() {
  // One translator, built on the first call and shared by every caller.
  static const English english;
  return english;
}

}  // namespace tqm
