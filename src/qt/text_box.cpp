/*
 * Maps between the window logic's view of text, where a row break is the two characters "\r\n" and
 * a surrogate pair is one character, and Qt editors, which store a break as one character and
 * index UTF-16 units. CountWindowCharacters and Utf16Index convert lengths and positions between
 * the two counts, and NormaliseBreaks turns incoming breaks into Qt's form. LineTextBox passes
 * everything to its QLineEdit. MonitorTextBox appends at the document's end and caches Length();
 * its own writes update the cache and any other content change marks it stale.
 */
#include "qt/text_box.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tqm::qt {
namespace {

bool IsBreak(QChar c) {
  return c == u'\n' || c == QChar::ParagraphSeparator;
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int64_t CountWindowCharacters(const QString& text) {
  int64_t count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (IsBreak(c)) {
      // For example, "ab\n" counts 4, the same as the window text "ab\r\n".
      count += 2;
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++count;
      ++i;
    } else {
      ++count;
    }
  }
  return count;
}

QString NormaliseBreaks(const QString& text) {
  QString out = text;
  // "\r\n" is replaced first, because replacing lone "\r" first would turn each pair into two
  // breaks.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(u'\r', u'\n');
  return out;
}

int Utf16Index(const QString& text, int64_t position) {
  if (position <= 0) return 0;
  int64_t seen = 0;
  qsizetype i = 0;
  // In "ab\nc", position 4 gives index 3 ('c'), and position 3, between the break's two
  // characters, gives index 2, the break itself.
  while (i < text.size() && seen < position) {
    const QChar c = text.at(i);
    if (IsBreak(c)) {
      // A break is two characters; a position between its "\r" and "\n" stands before it.
      if (seen + 2 > position) break;
      seen += 2;
      ++i;
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      ++seen;
      i += 2;
    } else {
      ++seen;
      ++i;
    }
  }
  return static_cast<int>(i);
}

// ---- LineTextBox ----

std::string LineTextBox::Text() const {
  return edit_.text().toStdString();
}

void LineTextBox::SetText(const std::string& text) {
  edit_.setText(FromUtf8(text));
}

void LineTextBox::AppendText(const std::string& text) {
  edit_.setText(edit_.text() + FromUtf8(text));
}

void LineTextBox::SetCaret(int64_t position) {
  edit_.setCursorPosition(Utf16Index(edit_.text(), position));
}

int64_t LineTextBox::Length() const {
  return CountWindowCharacters(edit_.text());
}

// ---- MonitorTextBox ----

MonitorTextBox::MonitorTextBox(QPlainTextEdit& edit) : edit_(edit) {
  // Every append would otherwise stay on the undo stack for the whole session.
  edit_.document()->setUndoRedoEnabled(false);
  // Any change, including a user's edit, marks the cached length stale.
  QObject::connect(edit_.document(), &QTextDocument::contentsChanged, &edit_,
                   [this] { length_known_ = false; });
}

std::string MonitorTextBox::Text() const {
  QString text = edit_.toPlainText();
  text.replace(u'\n', QStringLiteral("\r\n"));
  return text.toStdString();
}

void MonitorTextBox::SetText(const std::string& text) {
  edit_.setPlainText(NormaliseBreaks(FromUtf8(text)));
}

void MonitorTextBox::AppendText(const std::string& text) {
  const QString added = NormaliseBreaks(FromUtf8(text));
  // The length is taken before the insertion, whose contentsChanged marks the cache stale, and the
  // new length is stored after that signal, so the append causes no full recount.
  const int64_t before = Length();
  QTextCursor end(edit_.document());
  end.movePosition(QTextCursor::End);
  end.insertText(added);
  length_ = before + CountWindowCharacters(added);
  length_known_ = true;
}

void MonitorTextBox::SetCaret(int64_t position) {
  QTextCursor caret(edit_.document());
  // A position at or past the end goes straight to End without mapping it through the whole text.
  if (position >= Length()) {
    caret.movePosition(QTextCursor::End);
  } else {
    caret.setPosition(Utf16Index(edit_.toPlainText(), position));
  }
  // Setting the widget's cursor scrolls it into view.
  edit_.setTextCursor(caret);
  edit_.ensureCursorVisible();
}

int64_t MonitorTextBox::Length() const {
  if (!length_known_) {
    length_ = CountWindowCharacters(edit_.toPlainText());
    length_known_ = true;
  }
  return length_;
}

int64_t MonitorTextBox::LineCount() const {
  // The last block holds the text after the final break, so this counts the rows ended by a break;
  // an empty box has one block and gives 0.
  return edit_.document()->blockCount() - 1;
}

void MonitorTextBox::RemoveLeadingLines(int64_t rows) {
  if (rows <= 0) return;
  QTextDocument& doc = *edit_.document();
  const int64_t complete = doc.blockCount() - 1;
  // The last block is never removed: at most every complete row goes.
  const int keep_from = static_cast<int>(rows < complete ? rows : complete);
  if (keep_from <= 0) return;
  const int64_t before = Length();
  QTextCursor cut(&doc);
  // The cursor's anchor stays at 0, so this selects everything before the first kept row, breaks
  // included.
  cut.setPosition(doc.findBlockByNumber(keep_from).position(), QTextCursor::KeepAnchor);
  // selectedText returns breaks as U+2029, which CountWindowCharacters counts as two, like the
  // rows' "\r\n".
  const int64_t removed = CountWindowCharacters(cut.selectedText());
  cut.removeSelectedText();
  length_ = before - removed;
  length_known_ = true;
}

}  // namespace tqm::qt
