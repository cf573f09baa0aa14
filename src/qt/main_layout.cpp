#include "qt/main_layout.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/texts.h"
#include "ui/parameter_panels.h"

namespace tqm::qt {
namespace {

constexpr FontSpec kSong9{"宋体", 9, false};
constexpr FontSpec kSong105{"宋体", 10.5, false};
constexpr FontSpec kKaiTitle{"楷体", 27.75, true};
constexpr uint32_t kBlue = 255u * 65536u;

// The hidden parameter panels sit in a grid of three columns: right of the client area in
// the shipped layout, beside the visible controls in the expert view.
constexpr int kColumnPitch = 3255;
constexpr int kRowPitch = 960;
constexpr int kShippedGridLeft = kHiddenLeftTwips;
constexpr int kExpertGridLeft = 6990;
constexpr TwipsRect Cell(int grid_left, int column, int row) {
  return {grid_left + column * kColumnPitch, 120 + row * kRowPitch, 3135, 855};
}
constexpr ControlLook HiddenPanel(std::string_view name, int column, int row) {
  return {name, Cell(kShippedGridLeft, column, row), kSong105, TextAlign::Left,
          {},   Cell(kExpertGridLeft, column, row)};
}

// Inside a hidden panel: "设置" (or "打开") on the left, the value in the middle, "读取" on
// the right; a panel without a set button has its value on the left. A switch panel has its
// second button ("关闭") in the middle and its lamp right of it.
constexpr TwipsRect kSetButton{120, 360, 735, 375};
constexpr TwipsRect kMiddleButton{960, 360, 735, 375};
constexpr TwipsRect kMiddleValue{960, 360, 1215, 375};
constexpr TwipsRect kMiddleList{960, 375, 1215, 330};
constexpr TwipsRect kLeftValue{120, 360, 2055, 375};
constexpr TwipsRect kLeftList{120, 375, 2055, 330};
constexpr TwipsRect kReadButton{2280, 360, 735, 375};
constexpr TwipsRect kLamp{1800, 360, 375, 375};
// `DEP`'s entries ("温控PWM（4-20）") are the widest of any list: its panel gives the list
// the room of the buttons' outer margins and narrower buttons, with captions in the
// panel's font.
constexpr TwipsRect kWideListSetButton{60, 360, 555, 375};
constexpr TwipsRect kWideList{660, 375, 1815, 330};
constexpr TwipsRect kWideListReadButton{2520, 360, 555, 375};

constexpr ControlLook Plain(std::string_view name, TwipsRect rect, FontSpec font = kWindowFont) {
  return {name, rect, font, TextAlign::Left, {}, {}};
}
constexpr ControlLook Centred(std::string_view name, TwipsRect rect) {
  return {name, rect, kWindowFont, TextAlign::Center, {}, {}};
}
// A hidden control on the window itself: shipped place, expert place.
constexpr ControlLook Loose(std::string_view name, TwipsRect shipped, TwipsRect expert,
                            FontSpec font = kWindowFont) {
  return {name, shipped, font, TextAlign::Left, {}, expert};
}

// The controls placed one by one: the visible part and the hidden controls on the window.
constexpr auto kExplicitLooks = std::to_array<ControlLook>({
    // Visible, as designed.
    {"Label5", {225, 120, 6600, 615}, kKaiTitle, TextAlign::Center, kBlue, {}},
    Plain("Frame1", {240, 840, 2490, 1095}, kSong9),
    Plain("ComboPort", {120, 240, 975, 300}, kSong9),
    Plain("Combt", {1200, 240, 1215, 330}, kSong105),
    Plain("cmdClosePort", {480, 600, 555, 345}, kSong9),
    Plain("cmdOpenPort", {1440, 585, 585, 345}, kSong9),
    // Beyond the right edge of its panel, so clipped away even if shown there.
    Loose("Command1", {2640, 360, 1335, 345}, {3600, 5415, 1335, 375}),
    Plain("Frame15", {2880, 1080, 1215, 810}, kSong105),
    Centred("Slaveaddr", {105, 315, 975, 375}),
    Plain("Frame3", {240, 2040, 3135, 855}, kSong105),
    Centred("TC", {240, 360, 1695, 375}),
    Plain("Command8", {2160, 360, 855, 375}),
    Plain("Frame5", {3600, 2040, 3135, 1335}, kSong105),
    Plain("Command21", {120, 360, 855, 855}),
    Centred("fhGPRSaddr", {1080, 360, 975, 375}),
    Plain("bt", {1080, 840, 975, 330}, kSong105),
    Plain("Command20", {2160, 360, 855, 855}),
    Plain("Command23", {5520, 3480, 825, 330}),
    Plain("txtMonitor", {240, 3600, 6450, 1605}, kSong9),

    // Hidden on the window itself: the port's line settings and the stand-alone commands,
    // in two rows under the monitor in the expert view.
    Loose("StopBit", {9720, 6960, 735, 330}, {960, 5430, 735, 330}, kSong105),
    Loose("Parity", {10575, 6960, 975, 330}, {2400, 5430, 975, 330}, kSong105),
    Loose("Command13", {9720, 7440, 1380, 375}, {240, 5955, 1380, 375}),
    Loose("Command12", {11220, 7440, 1380, 375}, {1740, 5955, 1380, 375}),
    Loose("Command38", {12720, 7440, 1380, 375}, {3240, 5955, 1380, 375}),
    Loose("Command25", {14220, 7440, 1950, 375}, {4740, 5955, 1950, 375}),
});

// One row per parameter panel (ui/main_controls.cpp): its cell in the grid, and the font
// of its list, if it has one. Column 0: the module's line; column 1: measuring; column 2:
// output. The panel's controls are placed by its shape (PanelLooks).
struct PanelPlace {
  std::string_view panel;
  int column;
  int row;
  FontSpec list_font = kSong105;
  bool wide_list = false;  // narrow buttons, so the list's entries have room
};

constexpr PanelPlace kPanelPlaces[] = {
    {"Frame7", 0, 0},  {"Frame24", 0, 1}, {"Frame23", 0, 2}, {"Frame10", 0, 3, kSong9, true},
    {"Frame9", 0, 4},  {"Frame14", 0, 5}, {"Frame11", 0, 6},

    {"Frame4", 1, 0},  {"Frame6", 1, 1},  {"Frame21", 1, 2}, {"Frame8", 1, 3},
    {"Frame20", 1, 4},

    {"Frame2", 2, 0},  {"Frame13", 2, 1}, {"Frame12", 2, 2}, {"Frame18", 2, 3},
    {"Frame19", 2, 4}, {"Frame16", 2, 5}, {"Frame17", 2, 6},
};

// The panel and its controls: the first set button left, a second one in the middle, the
// value in the middle (on the left without a set button; a lamp right of the middle), the
// read button right. A value that belongs to another panel is placed there.
void PanelLooks(const PanelPlace& place, std::vector<ControlLook>& out) {
  out.push_back(HiddenPanel(place.panel, place.column, place.row));
  const ParameterPanel* panel = FindPanel(place.panel);
  if (!panel) return;  // a control without its panel is reported when the window is built
  for (std::size_t i = 0; i < panel->sets.size(); ++i) {
    if (place.wide_list) {
      out.push_back(Plain(panel->sets[i].button, kWideListSetButton, kSong105));
    } else {
      out.push_back(Plain(panel->sets[i].button, i == 0 ? kSetButton : kMiddleButton));
    }
  }
  const PanelValue& value = panel->value;
  const bool left = panel->sets.empty();
  if (!value.elsewhere) {
    switch (value.kind) {
      case ControlKind::List:
      case ControlKind::EditableList:
        out.push_back(Plain(value.control,
                            place.wide_list ? kWideList : left ? kLeftList : kMiddleList,
                            place.list_font));
        break;
      case ControlKind::Shape:
        out.push_back(Plain(value.control, kLamp));
        break;
      default:
        out.push_back(Centred(value.control, left ? kLeftValue : kMiddleValue));
        break;
    }
  }
  out.push_back(place.wide_list ? Plain(panel->read.button, kWideListReadButton, kSong105)
                                : Plain(panel->read.button, kReadButton));
}

const std::vector<ControlLook>& Layout() {
  static const std::vector<ControlLook> layout = [] {
    std::vector<ControlLook> made(kExplicitLooks.begin(), kExplicitLooks.end());
    for (const PanelPlace& place : kPanelPlaces) PanelLooks(place, made);
    return made;
  }();
  return layout;
}

constexpr auto kExpertLabels = std::to_array<ExpertLabel>({
    {"expertStopBitLabel", TQM_TEXT3("frmMain", "停止位", "expertStopBitLabel"),
     {240, 5460, 705, 330}},
    {"expertParityLabel", TQM_TEXT("frmMain", "校验"), {1815, 5460, 570, 330}},
});

// The narrowest the strip of extra panels becomes: one panel column and its margin.
constexpr int kNarrowestStripTwips = 3375;

}  // namespace

ExpertFit FitExpertView(QSize room, int scroll_bar) {
  const QSize full = ToPixels(kExpertWidthTwips, kExpertHeightTwips);
  if (room.width() >= full.width() && room.height() >= full.height()) return {full, false};
  const int fixed = TwipsToPx(kExpertStripLeftTwips);
  const int narrowest = fixed + TwipsToPx(kNarrowestStripTwips);
  const int width = std::min(full.width(), std::max(room.width(), narrowest));
  const bool scrolls = width < full.width();
  return {{width, full.height() + (scrolls ? scroll_bar : 0)}, scrolls};
}

std::span<const ControlLook> MainLayout() {
  return Layout();
}

const ControlLook* FindLook(std::string_view name) {
  const auto& layout = Layout();
  const auto it = std::find_if(layout.begin(), layout.end(),
                               [name](const ControlLook& c) { return c.name == name; });
  return it == layout.end() ? nullptr : &*it;
}

std::span<const ExpertLabel> ExpertLabels() {
  return kExpertLabels;
}

}  // namespace tqm::qt
