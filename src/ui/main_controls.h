#pragma once
// Every control of the main window, shown or hidden, as one table: name, kind, panel,
// caption or initial text, tooltip and list entries. The window logic finds controls by
// these names; the Qt window creates its widgets from this table and adds the geometry
// and fonts itself. Timers are not controls here: the view provides "timerPCComm" and
// "Timer1".
//
// Captions, tooltips and entries are the Chinese texts as designed, each a text of the
// context "frmMain" (platform/texts.h); the window shows them in the user's language, looking
// each up with the control's name as disambiguation.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tqm {

enum class ControlKind {
  Label,
  Panel,
  TextBox,
  MultiLineTextBox,
  List,
  EditableList,
  Button,
  Shape
};

struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  // "" for a control placed on the window itself, else the name of its panel ("Frame3").
  std::string_view parent;
  // A label's, panel's or button's caption; a text box's initial text; an editable list's
  // own text ("请选择") shown until an entry is chosen.
  std::string_view caption;
  std::string_view tooltip;
  std::vector<std::string_view> items;  // list entries, in order
  // The control's own visible property in the shipped layout. A control inside a hidden
  // panel keeps true here and is hidden with its panel.
  bool visible;
  bool enabled_initially;
  // Shapes only: the initial fill colour, red + 256 * green + 65536 * blue.
  uint32_t fill_color = 0;
};

std::span<const ControlSpec> MainControls();
// nullptr for a name that the window does not have.
const ControlSpec* FindControl(std::string_view name);

// The main window's caption: "TQM26 调试软件 ", the maker's web address in capitals, " V1.0".
std::string MainWindowCaption();

}  // namespace tqm
