/*
 * Keeps the text together with a running count of code points and line feeds; each change adjusts
 * the counts by what it adds or removes, so Length and LineCount answer without a scan.
 */
#include "ui/memory_text_box.h"

#include <algorithm>

namespace tqm {

int64_t CountCharacters(std::string_view utf8) {
  // Only UTF-8 continuation bytes (10xxxxxx) are skipped, so "aé" (61 C3 A9) counts 2.
  return std::count_if(utf8.begin(), utf8.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

void MemoryTextBox::SetText(const std::string& text) {
  text_ = text;
  chars_ = CountCharacters(text_);
  rows_ = std::count(text_.begin(), text_.end(), '\n');
  // A shorter text pulls the caret back to its end: caret 10, new text of 4 characters, caret 4.
  caret_ = std::min(caret_, chars_);
}

void MemoryTextBox::AppendText(const std::string& text) {
  text_ += text;
  chars_ += CountCharacters(text);
  rows_ += std::count(text.begin(), text.end(), '\n');
}

void MemoryTextBox::RemoveLeadingLines(int64_t rows) {
  std::string::size_type cut = 0;
  int64_t removed = 0;
  for (; removed < rows; ++removed) {
    const auto lf = text_.find('\n', cut);
    if (lf == std::string::npos) break;
    cut = lf + 1;
  }
  // With fewer line feeds than asked, the cut stops after the last one found and the tail stays:
  // "a\nb\nc" asked for 5 drops two rows and keeps "c"; a text with no line feed is left as is.
  if (cut == 0) return;
  const int64_t removed_chars = CountCharacters(std::string_view(text_).substr(0, cut));
  text_.erase(0, cut);
  chars_ -= removed_chars;
  rows_ -= removed;
  // The caret shifts back by the characters removed, never below 0.
  caret_ = std::max<int64_t>(0, caret_ - removed_chars);
}

}  // namespace tqm
