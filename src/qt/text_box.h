#pragma once
// Text boxes of the main window over Qt editors. Positions and lengths count characters
// (code points) of the text as the window logic sees it, where a row ends in a carriage
// return and a line feed.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <string>

#include "ui/control_interfaces.h"

namespace tqm::qt {

// A single-line box.
class LineTextBox : public ITextBox {
 public:
  explicit LineTextBox(QLineEdit& edit) : edit_(edit) {}

  std::string Text() const override;
  void SetText(const std::string& text) override;
  void AppendText(const std::string& text) override;
  void SetCaret(int64_t position) override;
  int64_t Length() const override;
  void SetEnabled(bool on) override { edit_.setEnabled(on); }
  bool Enabled() const override { return edit_.isEnabled(); }

 private:
  QLineEdit& edit_;
};

// The multi-line monitor. Appends go in at the end of the document through a text cursor,
// so the box is never rewritten and an append costs the length of the line. The document
// keeps rows as blocks; Text() gives each break back as "\r\n", and a lone "\r" or "\n"
// written to the box becomes such a break too. The length is kept across appends and
// trims, so putting the caret at the end does not walk the log; a user's edit makes the
// next Length() count once.
class MonitorTextBox : public ITextBox {
 public:
  explicit MonitorTextBox(QPlainTextEdit& edit);

  std::string Text() const override;
  void SetText(const std::string& text) override;
  void AppendText(const std::string& text) override;
  void SetCaret(int64_t position) override;
  int64_t Length() const override;
  void SetEnabled(bool on) override { edit_.setEnabled(on); }
  bool Enabled() const override { return edit_.isEnabled(); }
  int64_t LineCount() const override;
  void RemoveLeadingLines(int64_t rows) override;

 private:
  QPlainTextEdit& edit_;
  mutable int64_t length_ = 0;
  mutable bool length_known_ = false;
};

// Code points of `text`, with each row break (Qt's '\n' or U+2029) counted as the two
// characters "\r\n".
int64_t CountWindowCharacters(const QString& text);
// `text` with "\r\n" and lone "\r" made into '\n', the way a document stores breaks.
QString NormaliseBreaks(const QString& text);
// The UTF-16 index in `text` of the character at `position` (counted as above), clamped
// to the text.
int Utf16Index(const QString& text, int64_t position);

}  // namespace tqm::qt
