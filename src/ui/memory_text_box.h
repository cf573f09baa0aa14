#pragma once
// A text box kept in memory: the monitor's model without a toolkit. Appends cost the
// length of what is appended, whatever the box already holds; the length in characters
// and the row count are kept as the text changes, so the monitor's caret and bound never
// walk the whole log.

#include <cstdint>
#include <string>

#include "ui/control_interfaces.h"

namespace tqm {

class MemoryTextBox : public ITextBox {
 public:
  explicit MemoryTextBox(std::string text = {}) { SetText(text); }

  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override;
  void AppendText(const std::string& text) override;
  void SetCaret(int64_t position) override { caret_ = position; }
  int64_t Length() const override { return chars_; }
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Enabled() const override { return enabled_; }
  int64_t LineCount() const override { return rows_; }
  void RemoveLeadingLines(int64_t rows) override;

  int64_t Caret() const { return caret_; }
  // The text without a copy, for readers that only look.
  const std::string& View() const { return text_; }

 private:
  std::string text_;
  int64_t chars_ = 0;  // UTF-8 code points
  int64_t rows_ = 0;   // line feeds
  int64_t caret_ = 0;
  bool enabled_ = true;
};

// Characters of a UTF-8 text: code points, one for each byte that does not continue one.
int64_t CountCharacters(std::string_view utf8);

}  // namespace tqm
