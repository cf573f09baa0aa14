#pragma once
// The program's texts in the user's language. Every text is written in the sources in
// Chinese, as the tool has always shown it, and looked up by a context ("frmMain",
// "Messages", "Monitor") and that Chinese text; without a translation the Chinese text
// comes back unchanged, so Chinese needs no translation at all. The Qt side answers the
// look-ups from Qt's translation files (translations/tqm26_en.ts); the layers below it
// know no toolkit and take a translator where they word something for the user.
//
// Qt's lupdate collects the texts from the sources: calls named `translate` with two or
// three string literals, and the marks below in tables (the build names them to lupdate
// as QT_TRANSLATE_NOOP and QT_TRANSLATE_NOOP3).

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A text in a table, under its context; it is the text itself.
#define TQM_TEXT(context, text) text
// The same where one Chinese text needs two translations: `disambiguation` names the
// control that shows it ("Command19"), as the window passes it at the look-up.
#define TQM_TEXT3(context, text, disambiguation) text

namespace tqm {

class ITranslator {
 public:
  virtual ~ITranslator() = default;
  // `source` in the chosen language. A look-up with a disambiguation that has no entry of
  // its own falls back to the entry without one.
  virtual std::string translate(std::string_view context, std::string_view source,
                                std::string_view disambiguation = {}) const = 0;
};

// The texts as written: Chinese.
class SourceTextsTranslator final : public ITranslator {
 public:
  std::string translate(std::string_view, std::string_view source,
                        std::string_view = {}) const override {
    return std::string(source);
  }
};
inline const ITranslator& SourceTexts() {
  static const SourceTextsTranslator source;
  return source;
}

// `pattern` with %1 .. %9 replaced by `args` in order; a translation may move them.
inline std::string WithArgs(std::string_view pattern,
                            std::initializer_list<std::string_view> args) {
  const std::vector<std::string_view> values(args);
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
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
