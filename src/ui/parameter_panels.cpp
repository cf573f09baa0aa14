/*
 * Expands each parameter panel into the window's tables: a read row and a reply row, a fixed or
 * value write row for each set button, and the panel's controls in tab order. PanelRows builds
 * this once for every panel, and FindPanel looks up one panel by name.
 */
#include "ui/parameter_panels.h"

namespace tqm {
namespace {

ControlSpec Child(std::string_view name, ControlKind kind, const ParameterPanel& panel,
                  std::string_view caption) {
  // Children are visible and enabled, so they are hidden only through their panel.
  return {name, kind, panel.name, caption, "", {}, true, true};
}

ControlSpec ValueControl(const ParameterPanel& panel) {
  const PanelValue& v = panel.value;
  return {v.control, v.kind, panel.name, v.text, v.tooltip, v.items, true, true, v.fill_color};
}

void Expand(const ParameterPanel& panel, PanelExpansion& out) {
  const PanelValue& value = panel.value;
  const PanelRead& read = panel.read;

  PreparedControl prepared{};
  // Only a read that needs a preparation names the value control; otherwise `prepared` stays
  // value-initialised.
  if (read.preparation != Preparation::Nothing) prepared = {value.control, read.preparation};
  out.reads.push_back(ReadRow(read.button, panel.caption, panel.parameter, read.kind, prepared));
  // Links the read's kind to the value control, so the reply lands in that control.
  out.replies.push_back({read.kind, panel.parameter, value.control});

  for (const PanelSet& set : panel.sets) {
    // A Fixed set writes its chosen fixed entry; every other encoding takes the value from the
    // value control through `set.source`.
    if (set.encoding == ValueEncoding::Fixed) {
      out.fixed_writes.push_back(
          FixedRow(set.button, panel.caption, set.caption, panel.parameter, set.fixed_entry));
    } else {
      out.value_writes.push_back(WriteRow(set.button, panel.caption, panel.parameter, set.encoding,
                                          value.control, set.source));
    }
  }

  // Created in the order of the panel's tab stops: the first set button, the value, any
  // further set button, the read button. The panels are hidden until the expert view.
  out.controls.push_back(
      {panel.name, ControlKind::Panel, "", panel.caption, panel.tooltip, {}, false, true});
  // A value control that is made elsewhere is not created again here. Otherwise, two sets give set
  // 1, value, set 2, read; no sets give value, read.
  bool value_made = value.elsewhere;
  for (const PanelSet& set : panel.sets) {
    out.controls.push_back(Child(set.button, ControlKind::Button, panel, set.caption));
    if (!value_made) {
      out.controls.push_back(ValueControl(panel));
      value_made = true;
    }
  }
  if (!value_made) out.controls.push_back(ValueControl(panel));
  out.controls.push_back(Child(read.button, ControlKind::Button, panel, kReadCaption));
}

}  // namespace

PanelExpansion ExpandPanels(std::span<const ParameterPanel> panels) {
  PanelExpansion out;
  for (const ParameterPanel& panel : panels) Expand(panel, out);
  return out;
}

const PanelExpansion& PanelRows() {
  // A local static, so it is built on the first call only and every later call returns the same
  // object.
  static const PanelExpansion rows = ExpandPanels(ParameterPanels());
  return rows;
}

const ParameterPanel* FindPanel(std::string_view name) {
  for (const ParameterPanel& panel : ParameterPanels()) {
    // A linear search in panel order: the first match is returned, and nullptr when no panel
    // matches.
    if (panel.name == name) return &panel;
  }
  return nullptr;
}

}  // namespace tqm
