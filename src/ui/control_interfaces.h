#pragma once
// The controls of the main window as the window logic sees them: small interfaces with
// plain types, so the logic runs on fake controls in tests and on Qt widgets in the tool.
// Controls are found by their names ("TC", "bt", "Command8"), which keeps the 43 command
// buttons and the reply decodings table-driven.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tqm {

class ITextBox {
 public:
  virtual ~ITextBox() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // Appends at the end without rewriting what the box holds (the monitor's append).
  virtual void AppendText(const std::string& text) = 0;
  // Caret position in characters (UTF-8 code points are one character each).
  virtual void SetCaret(int64_t position) = 0;
  virtual int64_t Length() const = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;

  // The monitor's bound on its log. A row is ended by a line feed. The defaults go through
  // the whole text; a box that keeps its text in rows overrides them with cheap versions.
  // The number of line feeds in the text: the rows that are complete.
  virtual int64_t LineCount() const {
    int64_t rows = 0;
    for (char c : Text()) rows += c == '\n' ? 1 : 0;
    return rows;
  }
  // Removes the `rows` oldest rows, each with its line feed (all complete rows when fewer).
  virtual void RemoveLeadingLines(int64_t rows) {
    const std::string text = Text();
    std::string::size_type cut = 0;
    for (; rows > 0; --rows) {
      const auto lf = text.find('\n', cut);
      if (lf == std::string::npos) break;
      cut = lf + 1;
    }
    if (cut > 0) SetText(text.substr(cut));
  }
};

// A drop-down list. Positions count from 0; -1 is no selection and shows no text. Setting
// a position outside -1..count-1 is refused: the list keeps its state and SetSelected
// returns false, and the caller goes on.
class IListBox {
 public:
  virtual ~IListBox() = default;
  virtual void Clear() = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int position) const = 0;
  // The text shown: the selected entry's, or an editable list's own text ("请选择").
  virtual std::string Text() const = 0;
  virtual int Selected() const = 0;
  virtual bool SetSelected(int position) = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  // The tooltip of one entry ("" for none); a list that shows no tooltips ignores it.
  virtual void SetItemToolTip(int /*position*/, const std::string& /*text*/) {}
};

// A disabled button gives no click. Clicks reach the logic through Clicked.
class IButton {
 public:
  virtual ~IButton() = default;
  virtual void SetEnabled(bool on) = 0;
  virtual bool Enabled() const = 0;
  Event<> Clicked;
};

// A filled shape; colour value red + 256 * green + 65536 * blue.
class IShape {
 public:
  virtual ~IShape() = default;
  virtual void SetFillColor(uint32_t colour) = 0;
  virtual uint32_t FillColor() const = 0;
};

enum class MessageIcon { None, Information, Warning, Critical };

// Modal message boxes with an OK button. An empty title means the application's title,
// "TQM26调试软件".
class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  virtual void Show(const std::string& text, MessageIcon icon, const std::string& title) = 0;
  // The same box with a check box captioned `opt_out` ("不再提示"); true when the user
  // ticked it. A toolkit without one shows the plain box.
  virtual bool ShowWithOptOut(const std::string& text, MessageIcon icon, const std::string& title,
                              const std::string& /*opt_out*/) {
    Show(text, icon, title);
    return false;
  }
};

// The per-user settings store: texts by section and key, with a default when missing.
class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual std::string Read(const std::string& section, const std::string& key,
                           const std::string& fallback) = 0;
  virtual void Write(const std::string& section, const std::string& key,
                     const std::string& value) = 0;
};

inline constexpr std::string_view kApplicationTitle = "TQM26调试软件";

}  // namespace tqm
