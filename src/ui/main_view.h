#pragma once
// Everything the main window's logic needs of its toolkit, found by control name.
// The fake view of the tests and the Qt window both implement it.

#include <string_view>

#include "platform/platform.h"
#include "ui/control_interfaces.h"
#include "platform/texts.h"

namespace tqm {

class IMainView {
 public:
  virtual ~IMainView() = default;
  // nullptr when the window has no control of that name and kind.
  virtual ITextBox* TextBox(std::string_view name) = 0;
  virtual IListBox* List(std::string_view name) = 0;
  virtual IButton* Button(std::string_view name) = 0;
  virtual IShape* Shape(std::string_view name) = 0;
  // The window's two timers: "timerPCComm" (lent to the port object) and "Timer1" (the
  // reply timer, lent to a search).
  virtual ITimer& Timer(std::string_view name) = 0;
  virtual IMessageBox& MessageBox() = 0;
  virtual IEventPump& Pump() = 0;
  virtual ISettingsStore& Settings() = 0;
  // The user's decimal separator, for numbers typed and shown.
  virtual char DecimalSeparator() const = 0;
  // The user's language for messages and monitor lines; Chinese unless the view says other.
  virtual const ITranslator& Texts() const { return SourceTexts(); }
};

}  // namespace tqm
