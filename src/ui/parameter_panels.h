#pragma once
// The main window's hidden parameter panels as data: one row per panel names the panel,
// its caption, the module parameter, its set button(s), its value control and its read
// button. ExpandPanels turns the rows into the rows of the tables the window runs on: the
// parameter buttons (command_buttons.h), the reply display (reply_display.h: a read's reply
// is shown in the panel's value control) and the controls (main_controls.h). The layout
// gives each panel one row (qt/main_layout.cpp) and places the children by the panel's
// shape. The panel rows themselves sit in main_controls.cpp, beside the window's other texts.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/command_buttons.h"
#include "ui/main_controls.h"
#include "ui/reply_display.h"

namespace tqm {

// A set button: a write of the value control (encoding, source), or a write whose whole
// value the button holds (encoding Fixed, the parameter's entry `fixed_entry`).
struct PanelSet {
  std::string_view button;   // "Command9"
  std::string_view caption;  // kSetCaption, or a fixed write's own ("打开")
  ValueEncoding encoding;
  ValueSource source = ValueSource::Text;
  std::string_view fixed_entry = "";
};

struct PanelValue {
  std::string_view control;  // "tadjust"
  ControlKind kind;          // TextBox, List, EditableList or Shape (a lamp)
  std::string_view tooltip = "";
  std::vector<std::string_view> items = {};  // a list's entries, in order
  std::string_view text = "";                // an editable list's own text ("请选择")
  uint32_t fill_color = 0;                   // a lamp's initial colour
  // The control belongs to another panel (the baud-rate panel writes and reads the visible
  // panel's `bt`): this panel neither creates nor places it.
  bool elsewhere = false;
};

struct PanelRead {
  std::string_view button;  // "Command10"
  int32_t kind;             // the request kind stored before sending; its reply fills the value
  Preparation preparation;  // what the read does to the value control before sending
};

struct ParameterPanel {
  std::string_view name;       // "Frame6"
  std::string_view caption;    // "传感器温度校准(-12.8-12.7)"
  std::string_view tooltip;    // the panel's own, mostly ""
  std::string_view parameter;  // "sensor-calibration"
  std::vector<PanelSet> sets;  // none (a read-only value), one, or two (a switch: on, off)
  PanelValue value;
  PanelRead read;
};

// The rows of the other tables, each kind in the panels' order. The controls of a panel
// come as the window creates them: the panel, its first set button, the value, any further
// set button, the read button.
struct PanelExpansion {
  std::vector<CommandRow> reads;
  std::vector<CommandRow> fixed_writes;
  std::vector<CommandRow> value_writes;
  std::vector<ReplyRow> replies;
  std::vector<ControlSpec> controls;
};

PanelExpansion ExpandPanels(std::span<const ParameterPanel> panels);

// The window's panel rows (main_controls.cpp) and their expansion, made once.
std::span<const ParameterPanel> ParameterPanels();
const PanelExpansion& PanelRows();
// nullptr for a name that is no parameter panel.
const ParameterPanel* FindPanel(std::string_view name);

}  // namespace tqm
