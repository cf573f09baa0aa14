/*
 * Checks the static tables the main window is built from, without building a window: control names
 * are unique and every parent is a panel, the shipped layout shows exactly the listed controls,
 * some controls carry fixed starting texts, kinds and colours, and every command row names its
 * button and value, list and prepared controls with kinds that match how the row reads or prepares
 * them. The tests only read the tables through FindControl, MainControls, CommandTable and
 * MainWindowCaption.
 */
#include "ui/main_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/command_buttons.h"

namespace tqm {
namespace {

TEST(MainControls, NamesAreUniqueAndParentsArePanels) {
  std::set<std::string_view> names;
  for (const auto& c : MainControls()) {
    SCOPED_TRACE(std::string(c.name));
    // insert().second is false when the name was already seen, so a duplicate fails here and
    // SCOPED_TRACE names it.
    EXPECT_TRUE(names.insert(c.name).second);
    if (!c.parent.empty()) {
      const ControlSpec* parent = FindControl(c.parent);
      // ASSERT ends the test before a missing parent is dereferenced on the next line.
      ASSERT_NE(parent, nullptr);
      EXPECT_EQ(parent->kind, ControlKind::Panel);
    }
  }
  // Timers are not rows of the control table, so looking one up by name gives null.
  EXPECT_EQ(FindControl("Timer1"), nullptr);
}

TEST(MainControls, ShippedLayoutShowsOnlyThePortPanelTemperatureAndMonitor) {
  const std::set<std::string_view> shown = {
      "Label5",    "Frame1",     "ComboPort", "Combt",     "cmdClosePort", "cmdOpenPort",
      "Frame15",   "Slaveaddr",  "Frame3",    "TC",        "Command8",     "Frame5",
      "Command21", "fhGPRSaddr", "bt",        "Command20", "Command23",    "txtMonitor"};
  for (const auto& c : MainControls()) {
    SCOPED_TRACE(std::string(c.name));
    bool on_screen = c.visible;
    // Only the direct parent is consulted: a hidden panel hides a visible child, and a visible
    // panel cannot show a hidden child such as Command1 in Frame1.
    if (!c.parent.empty()) on_screen = on_screen && FindControl(c.parent)->visible;
    EXPECT_EQ(on_screen, shown.count(c.name) == 1);
  }
}

TEST(MainControls, CarriesTheTextsTheWindowStartsWith) {
  EXPECT_EQ(FindControl("Slaveaddr")->caption, "0");
  EXPECT_EQ(FindControl("Combt")->tooltip, "不支持43000");
  EXPECT_EQ(FindControl("Command1")->parent, "Frame1");
  EXPECT_FALSE(FindControl("Command1")->visible);
  EXPECT_EQ(FindControl("protocol")->kind, ControlKind::EditableList);
  EXPECT_EQ(FindControl("protocol")->caption, "请选择");
  EXPECT_EQ(FindControl("sensor_type")->items.size(), 11u);
  EXPECT_EQ(FindControl("autosenden")->fill_color, 0x404040u);
  EXPECT_EQ(FindControl("Command23")->caption, "CLR");
  EXPECT_EQ(MainWindowCaption(), "TQM26 调试软件 WWW.OSTREVIN.EXAMPLE V1.0");
}

// The window finds every control that a command reads or prepares by name: a name that
// the two tables spell differently would leave a button dead or a reply unshown.
TEST(MainControls, EveryCommandFindsItsButtonAndControlsOfTheRightKind) {
  auto is_list = [](const ControlSpec* c) {
    return c && (c->kind == ControlKind::List || c->kind == ControlKind::EditableList);
  };
  int buttons = 0;
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(std::string(row.button));
    const ControlSpec* button = FindControl(row.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, ControlKind::Button);
    EXPECT_EQ(button->caption, row.caption);
    ++buttons;
    if (!row.value_control.empty()) {
      const ControlSpec* value = FindControl(row.value_control);
      ASSERT_NE(value, nullptr);
      // A value read by list position or sensor code, or flagged value_from_list, must come from a
      // List or EditableList, and any other value must not; a ListPosition row pointing at a text
      // box fails here.
      const bool from_list = row.encoding == ValueEncoding::ListPosition ||
                             row.encoding == ValueEncoding::SensorCode || row.value_from_list;
      EXPECT_EQ(is_list(value), from_list);
    }
    if (!row.list_control.empty()) {
      EXPECT_TRUE(is_list(FindControl(row.list_control)));
    }
    for (const PreparedControl& p : row.prepare) {
      if (p.control.empty()) continue;
      const ControlSpec* prepared = FindControl(p.control);
      ASSERT_NE(prepared, nullptr) << p.control;
      // Controls prepared with NoSelection must be lists, and every other preparation must target
      // a non-list.
      EXPECT_EQ(is_list(prepared), p.preparation == Preparation::NoSelection) << p.control;
    }
  }
  // Pins the number of command rows, so adding or removing a command means changing this count.
  EXPECT_EQ(buttons, 43);
}

}  // namespace
}  // namespace tqm
