// The expansion of parameter panel rows on made-up panels of each shape: what a new row
// turns into, whichever panels the window has today (window_tables_test pins those).

#include "ui/parameter_panels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/parameters.h"

namespace tqm {
namespace {

std::vector<std::string> Names(const std::vector<ControlSpec>& controls) {
  std::vector<std::string> names;
  for (const ControlSpec& c : controls) names.emplace_back(c.name);
  return names;
}

TEST(ExpandPanels, TurnsEachShapeIntoItsButtonsRepliesAndControls) {
  const std::vector<ParameterPanel> panels = {
      // Read-only value.
      {"P1",
       "只读",
       "",
       "module-temperature",
       {},
       {"v1", ControlKind::TextBox, "提示"},
       {"r1", 40, Preparation::Empty}},
      // A switch: two buttons with their own entries around a lamp.
      {"P2",
       "开关",
       "",
       "auto-send",
       {{"on2", "打开", ValueEncoding::Fixed, ValueSource::Text, "on"},
        {"off2", "关闭", ValueEncoding::Fixed, ValueSource::Text, "off"}},
       {"lamp2", ControlKind::Shape, "", {}, "", 0x404040},
       {"r2", 41, Preparation::Nothing}},
      // A checked list that belongs to another panel.
      {"P3",
       "列表",
       "提示3",
       "baud",
       {{"s3", kSetCaption, ValueEncoding::ListPosition, ValueSource::CheckedList}},
       {"other", ControlKind::List, "", {}, "", 0, true},
       {"r3", 42, Preparation::NoSelection}},
  };
  const PanelExpansion e = ExpandPanels(panels);

  EXPECT_EQ(Names(e.controls), (std::vector<std::string>{"P1", "v1", "r1", "P2", "on2", "lamp2",
                                                         "off2", "r2", "P3", "s3", "r3"}));
  const ControlSpec& panel = e.controls[8];
  EXPECT_EQ(panel.kind, ControlKind::Panel);
  EXPECT_EQ(panel.caption, "列表");
  EXPECT_EQ(panel.tooltip, "提示3");
  EXPECT_FALSE(panel.visible) << "parameter panels are hidden until the expert view";
  EXPECT_EQ(e.controls[1].tooltip, "提示");
  EXPECT_EQ(e.controls[1].parent, "P1");
  EXPECT_EQ(e.controls[5].fill_color, 0x404040u);
  EXPECT_EQ(e.controls[6].caption, "关闭");
  EXPECT_EQ(e.controls[10].caption, kReadCaption);

  ASSERT_EQ(e.reads.size(), 3u);
  EXPECT_EQ(e.reads[0].prepare[0].control, "v1");
  EXPECT_EQ(e.reads[0].prepare[0].preparation, Preparation::Empty);
  EXPECT_EQ(e.reads[1].prepare[0].control, "") << "nothing to prepare";
  EXPECT_EQ(e.reads[2].prepare[0].control, "other");
  EXPECT_EQ(e.reads[2].panel, "列表") << "refusals name the panel";

  ASSERT_EQ(e.fixed_writes.size(), 2u);
  EXPECT_EQ(e.fixed_writes[0].fixed_entry, "on");
  EXPECT_EQ(e.fixed_writes[1].caption, "关闭");
  ASSERT_EQ(e.value_writes.size(), 1u);
  EXPECT_EQ(e.value_writes[0].value_control, "other");
  EXPECT_TRUE(e.value_writes[0].selection_check);
  EXPECT_TRUE(e.value_writes[0].value_from_list);

  ASSERT_EQ(e.replies.size(), 3u);
  EXPECT_EQ(e.replies[1].kind, 41);
  EXPECT_EQ(e.replies[1].control, "lamp2");
  EXPECT_EQ(e.replies[2].parameter, "baud");
}

// Every panel the window has names a parameter of the model and a kind no other read uses.
TEST(ParameterPanels, NameKnownParametersAndKindsOfTheirOwn) {
  std::vector<int32_t> kinds;
  for (const CommandRow& row : CommandTable()) {
    if (row.function == 0x03) kinds.push_back(row.kind);
  }
  for (const ParameterPanel& panel : ParameterPanels()) {
    SCOPED_TRACE(std::string(panel.name));
    EXPECT_NE(FindParameter(panel.parameter), nullptr);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), panel.read.kind), 1);
    EXPECT_EQ(FindPanel(panel.name), &panel);
  }
}

}  // namespace
}  // namespace tqm
