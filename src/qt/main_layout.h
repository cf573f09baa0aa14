#pragma once
// Where and how the main window draws each control: the designed position and size in
// twips, font, alignment and colour, keyed by the control's name in the window's control
// table. Data only; the window reads it when it builds its widgets.

#include <QSize>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qt/twips.h"

namespace tqm::qt {

enum class TextAlign { Left, Center };

struct ControlLook {
  std::string_view name;
  // Relative to the control's panel, or to the client area for controls on the window.
  TwipsRect rect;
  FontSpec font;
  TextAlign align = TextAlign::Left;
  // Text colour, red + 256 * green + 65536 * blue; none keeps the system's colour.
  std::optional<uint32_t> text_colour;
  // Controls hidden in the shipped layout: their place on the client area in the expert
  // view. A control inside a shipped panel moves with its panel and has none.
  std::optional<TwipsRect> expert;
};

// Client areas: the shipped window, and the larger window of the expert view.
inline constexpr int kClientWidthTwips = 6870;
inline constexpr int kClientHeightTwips = 5340;
inline constexpr int kExpertWidthTwips = 16755;
inline constexpr int kExpertHeightTwips = 6855;
// Everything hidden in the shipped layout lies at or right of this edge.
inline constexpr int kHiddenLeftTwips = 9720;
// In the expert view, the controls whose place lies at or right of the shipped client
// area's width are the extra panels: they sit in a strip that scrolls sideways when the
// screen is too small for the whole view.
inline constexpr int kExpertStripLeftTwips = kClientWidthTwips;

// The window font, used by every control that the design gives no font of its own.
inline constexpr FontSpec kWindowFont{"宋体", 14.25, false};

// The expert view's client area on a screen whose free client room is `room` (the
// available geometry less the window frame), in pixels: the whole view where it fits;
// else the strip of extra panels narrows, never below one panel column, and gains a
// scroll bar `scroll_bar` pixels high below the panels, while the shipped part keeps its
// full size. `scrolls` tells whether the strip is narrower than its panels.
struct ExpertFit {
  QSize client;
  bool scrolls = false;
};
ExpertFit FitExpertView(QSize room, int scroll_bar);

std::span<const ControlLook> MainLayout();
const ControlLook* FindLook(std::string_view name);

// Captions that only the expert view shows, beside the two port settings without one.
struct ExpertLabel {
  std::string_view name;
  std::string_view caption;
  TwipsRect rect;
};
std::span<const ExpertLabel> ExpertLabels();

}  // namespace tqm::qt
