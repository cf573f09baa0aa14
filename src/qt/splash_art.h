#pragma once
// The product's artwork, drawn rather than loaded: the module on its rail with its
// terminals, its name, and a thermometer beside a temperature curve. No image file ships.

#include <QIcon>
#include <QPainter>
#include <QSize>

namespace tqm::qt {

inline constexpr QSize kSplashArtSize{800, 641};

// Draws the artwork into the rectangle (0, 0) to kSplashArtSize.
void DrawSplashArt(QPainter& painter);

// The windows' icon: a small thermometer on the module's blue, the picture of
// packaging/tqm26-tool.svg (the desktop menu's icon); change both together.
QIcon AppIcon();

}  // namespace tqm::qt
