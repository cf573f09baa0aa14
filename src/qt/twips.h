#pragma once
// The windows were designed in twips (1/1440 inch) and fonts in points, both against a
// 96-dot-per-inch screen: 15 twips and 3/4 point make one pixel. Every conversion goes
// through here. Qt 6 pixels are device independent, so on a high-density screen text and
// boxes grow together and the designed proportions hold.

#include <QFont>
#include <QRect>
#include <QSize>

namespace tqm::qt {

inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel; designed sizes are multiples of 15, other values round half away from 0.
constexpr int TwipsToPx(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                    : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

inline QRect ToPixels(const TwipsRect& r) {
  return {TwipsToPx(r.left), TwipsToPx(r.top), TwipsToPx(r.width), TwipsToPx(r.height)};
}
inline QSize ToPixels(int width_twips, int height_twips) {
  return {TwipsToPx(width_twips), TwipsToPx(height_twips)};
}

// A point size as the pixel size it had at 96 dots per inch (9 pt -> 12 px).
constexpr int PointsToPx(double points) {
  return static_cast<int>(points * 96.0 / 72.0 + 0.5);
}

// A designed font: family ("宋体", "楷体"), size in points, weight.
struct FontSpec {
  const char* family = "宋体";
  double points = 9;
  bool bold = false;
};

// The font at its designed pixel size. Fixed pixel sizes keep text inside the designed
// boxes whatever logical DPI the desktop reports.
QFont MakeFont(const FontSpec& style);

}  // namespace tqm::qt
