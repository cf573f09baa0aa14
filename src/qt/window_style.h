#pragma once
// The style the windows are drawn in: Qt's Fusion everywhere, so the designed sizes hold
// on every desktop, with room for text where the designed boxes are small: a narrower
// drop-down arrow and slimmer margins in buttons and boxes. The layout keeps its designed
// positions and sizes; only what the style takes from a control for its frame changes.

#include <QProxyStyle>

namespace tqm::qt {

class WindowStyle : public QProxyStyle {
 public:
  WindowStyle();

  // Width of the drop-down arrow's part of a list, frame included.
  static constexpr int kArrowWidth = 12;
  // The frame a list keeps around its text.
  static constexpr int kListFrame = 2;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl part, const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
};

// Call once after the QApplication exists and before any window is built.
void InstallWindowStyle();

}  // namespace tqm::qt
