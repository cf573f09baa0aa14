/*
 * A Fusion-based proxy style that gives combo boxes a narrow arrow part and a thin frame, and lets
 * push-button captions come within two pixels of the edge. Every other sub-control, element and
 * metric is answered by Fusion unchanged.
 */
#include "qt/window_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace tqm::qt {
namespace {
// A button's caption may come this close to its bevel.
constexpr int kButtonInset = 2;
}  // namespace

// The proxy takes the Fusion instance made by the factory as its base style.
WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QRect WindowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl part, const QWidget* widget) const {
  if (control == CC_ComboBox && option) {
    const QRect r = option->rect;
    switch (part) {
      case SC_ComboBoxArrow:
        // For a list 100 px wide starting at x 0, right() is 99, so the arrow covers columns 88 to
        // 99. visualRect mirrors this for right-to-left layouts.
        return visualRect(option->direction, r,
                          QRect(r.right() - kArrowWidth + 1, r.top(), kArrowWidth, r.height()));
      case SC_ComboBoxEditField:
        // Fusion keeps 19 px for the arrow; the designed lists are too narrow for that.
        return visualRect(option->direction, r,
                          QRect(r.left() + kListFrame, r.top() + kListFrame,
                                r.width() - kArrowWidth - 2 * kListFrame + 1,
                                r.height() - 2 * kListFrame));
      default:
        break;
    }
  }
  return QProxyStyle::subControlRect(control, option, part, widget);
}

QRect WindowStyle::subElementRect(SubElement element, const QStyleOption* option,
                                  const QWidget* widget) const {
  if (element == SE_PushButtonContents && option) {
    // For a 75×23 button, the contents rectangle is 71×19.
    return option->rect.adjusted(kButtonInset, kButtonInset, -kButtonInset, -kButtonInset);
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void InstallWindowStyle() {
  // QApplication takes ownership of the style it is given.
  QApplication::setStyle(new WindowStyle);
}

}  // namespace tqm::qt
