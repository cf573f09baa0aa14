#include "qt/main_layout.h"

#include <algorithm>
#include <array>

#include "platform/texts.h"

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
// the right; a panel without a set button has its value on the left.
constexpr TwipsRect kSetButton{120, 360, 735, 375};
constexpr TwipsRect kMiddleButton{960, 360, 735, 375};
constexpr TwipsRect kMiddleValue{960, 360, 1215, 375};
constexpr TwipsRect kMiddleList{960, 375, 1215, 330};
constexpr TwipsRect kLeftValue{120, 360, 2055, 375};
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

constexpr auto kLayout = std::to_array<ControlLook>({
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

    // Hidden panels. Column 0: the module's line; column 1: measuring; column 2: output.
    HiddenPanel("Frame7", 0, 0),
    Plain("Command6", kSetButton),
    Plain("Command7", kReadButton),
    HiddenPanel("Frame24", 0, 1),
    Plain("Command64", kSetButton),
    Plain("usart_stop", kMiddleList, kSong105),
    Plain("Command65", kReadButton),
    HiddenPanel("Frame23", 0, 2),
    Plain("Command60", kSetButton),
    Plain("usart_PS", kMiddleList, kSong105),
    Plain("Command55", kReadButton),
    HiddenPanel("Frame10", 0, 3),
    Plain("Command17", kWideListSetButton, kSong105),
    Plain("DEP", kWideList, kSong9),
    Plain("Command16", kWideListReadButton, kSong105),
    HiddenPanel("Frame9", 0, 4),
    Plain("Command14", kSetButton),
    Centred("DEAT", kMiddleValue),
    Plain("Command15", kReadButton),
    HiddenPanel("Frame14", 0, 5),
    Plain("Command28", kSetButton),
    Centred("DEDT", kMiddleValue),
    Plain("Command18", kReadButton),
    HiddenPanel("Frame11", 0, 6),
    Centred("random_ID", kLeftValue),
    Plain("Command36", kReadButton),

    HiddenPanel("Frame4", 1, 0),
    Plain("Command34", kSetButton),
    Plain("sensor_type", kMiddleList, kSong105),
    Plain("Command35", kReadButton),
    HiddenPanel("Frame6", 1, 1),
    Plain("Command9", kSetButton),
    Centred("tadjust", kMiddleValue),
    Plain("Command10", kReadButton),
    HiddenPanel("Frame21", 1, 2),
    Plain("Command43", kSetButton),
    Centred("ntcjust", kMiddleValue),
    Plain("Command42", kReadButton),
    HiddenPanel("Frame8", 1, 3),
    Centred("Module_T", kLeftValue),
    Plain("Command11", kReadButton),
    HiddenPanel("Frame20", 1, 4),
    Centred("RESDATA", kLeftValue),
    Plain("Command41", kReadButton),

    HiddenPanel("Frame2", 2, 0),
    Plain("Command19", kSetButton),
    Plain("Command22", kMiddleButton),
    Plain("autosenden", kLamp),
    Plain("Command2", kReadButton),
    HiddenPanel("Frame13", 2, 1),
    Plain("Command27", kSetButton),
    Centred("SNEDTIME", kMiddleValue),
    Plain("Command26", kReadButton),
    HiddenPanel("Frame12", 2, 2),
    Plain("Command3", kSetButton),
    Plain("protocol", kMiddleList, kSong105),
    Plain("Command24", kReadButton),
    HiddenPanel("Frame18", 2, 3),
    Plain("Command33", kSetButton),
    Centred("PWM_PSC", kMiddleValue),
    Plain("Command37", kReadButton),
    HiddenPanel("Frame19", 2, 4),
    Plain("Command39", kSetButton),
    Centred("PWM_DATA", kMiddleValue),
    Plain("Command40", kReadButton),
    HiddenPanel("Frame16", 2, 5),
    Plain("Command30", kSetButton),
    Centred("DACOUT_Conversion_H", kMiddleValue),
    Plain("Command29", kReadButton),
    HiddenPanel("Frame17", 2, 6),
    Plain("Command32", kSetButton),
    Centred("DACOUT_Conversion_L", kMiddleValue),
    Plain("Command31", kReadButton),
});

constexpr auto kExpertLabels = std::to_array<ExpertLabel>({
    {"expertStopBitLabel", TQM_TEXT3("frmMain", "停止位", "expertStopBitLabel"), {240, 5460, 705, 330}},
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
  return kLayout;
}

const ControlLook* FindLook(std::string_view name) {
  const auto it = std::find_if(kLayout.begin(), kLayout.end(),
                               [name](const ControlLook& c) { return c.name == name; });
  return it == kLayout.end() ? nullptr : &*it;
}

std::span<const ExpertLabel> ExpertLabels() {
  return kExpertLabels;
}

}  // namespace tqm::qt
