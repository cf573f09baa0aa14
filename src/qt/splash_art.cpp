/*
 * Paints the splash artwork and the application icon with QPainter alone. DrawSplashArt saves the
 * painter and clips to kSplashArtSize. It then paints background, module, thermometer, curve and
 * title in that order, so each later layer lies over the earlier ones, and restores the painter.
 * Every coordinate is a fixed pixel position inside the 800 by 641 area. AppIcon draws a small
 * thermometer at three sizes from one 64-unit design.
 */
#include "qt/splash_art.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>

namespace tqm::qt {
namespace {

// kDeep and kMercury are shared with AppIcon, so the icon's colours match the artwork's.
const QColor kNight(11, 42, 74);
const QColor kDeep(20, 80, 122);
const QColor kMercury(214, 40, 40);
const QColor kTerminal(46, 125, 50);

// setPixelSize rather than a point size keeps text in the same units as the drawing's coordinates.
QFont ArtFont(const char* family, int pixels, bool bold) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void DrawBackground(QPainter& p) {
  QLinearGradient sky(0, 0, 0, kSplashArtSize.height());
  sky.setColorAt(0, kNight);
  sky.setColorAt(1, kDeep);
  p.fillRect(QRect(QPoint(0, 0), kSplashArtSize), sky);
  // A faint drawing grid.
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  // Lines fall every 40 px: 20 vertical ones at x = 0 to 760 and 17 horizontal ones at y = 0 to
  // 640.
  for (int x = 0; x < kSplashArtSize.width(); x += 40) p.drawLine(x, 0, x, kSplashArtSize.height());
  for (int y = 0; y < kSplashArtSize.height(); y += 40) p.drawLine(0, y, kSplashArtSize.width(), y);
}

void DrawTerminalRow(QPainter& p, int left, int top, int count) {
  for (int i = 0; i < count; ++i) {
    // Blocks are 50 px wide on a 56 px pitch, leaving a 6 px gap, so four blocks from x = 108 end
    // at 108 + 3 * 56 + 50 = 326, inside the body's span of 90 to 350.
    const QRect block(left + i * 56, top, 50, 44);
    // Pen and brush are set again for each block because the screw drawn below changes both.
    p.setPen(QPen(QColor(20, 60, 24), 2));
    p.setBrush(kTerminal);
    p.drawRoundedRect(block, 4, 4);
    const QPoint centre = block.center();
    p.setBrush(QColor(200, 200, 200));
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawEllipse(centre, 13, 13);
    p.drawLine(centre + QPoint(-9, 0), centre + QPoint(9, 0));
  }
}

void DrawModule(QPainter& p) {
  // DIN rail behind the module.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 160, 170));
  p.drawRect(40, 318, 360, 34);
  p.setBrush(QColor(120, 130, 140));
  p.drawRect(40, 340, 360, 6);

  const QRect body(90, 150, 260, 380);
  QLinearGradient shell(body.topLeft(), body.topRight());
  shell.setColorAt(0, QColor(236, 239, 242));
  shell.setColorAt(1, QColor(190, 198, 206));
  p.setPen(QPen(QColor(60, 70, 80), 3));
  p.setBrush(shell);
  p.drawRoundedRect(body, 16, 16);

  // Terminal rows at y = 166 and y = 470 (44 px tall) sit inside the body, which runs from y = 150
  // to y = 530.
  DrawTerminalRow(p, 108, 166, 4);
  DrawTerminalRow(p, 108, 470, 4);

  // Front plate with the name.
  const QRect plate(112, 236, 216, 210);
  p.setPen(QPen(QColor(40, 60, 90), 2));
  p.setBrush(QColor(250, 251, 252));
  p.drawRoundedRect(plate, 8, 8);
  p.setPen(QColor(20, 70, 160));
  p.setFont(ArtFont("宋体", 44, true));
  p.drawText(QRect(plate.left(), plate.top() + 14, plate.width(), 56), Qt::AlignCenter, "TQM26");
  p.setPen(QColor(40, 40, 40));
  p.setFont(ArtFont("宋体", 22, false));
  p.drawText(QRect(plate.left(), plate.top() + 76, plate.width(), 30), Qt::AlignCenter,
             QCoreApplication::translate("frmSplash", "温度变送模块"));
  p.setFont(ArtFont("宋体", 15, false));
  p.drawText(QRect(plate.left(), plate.top() + 112, plate.width(), 24), Qt::AlignCenter,
             QStringLiteral("RS-485  Modbus RTU"));
  // Status lamps.
  const struct {
    int x;
    QColor colour;
    const char* label;
  } lamps[] = {{150, QColor(40, 200, 70), "RUN"}, {230, QColor(240, 170, 20), "COM"}};
  for (const auto& lamp : lamps) {
    // The gradient's radius of 12 is larger than the 9 px lamp, so the lamp's edge stops three
    // quarters of the way from the lighter centre to the lamp's colour.
    QRadialGradient glow(QPointF(lamp.x, 400), 12);
    glow.setColorAt(0, lamp.colour.lighter(150));
    glow.setColorAt(1, lamp.colour);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(glow);
    p.drawEllipse(QPointF(lamp.x, 400), 9, 9);
    p.setPen(QColor(60, 60, 60));
    p.setFont(ArtFont("宋体", 13, false));
    p.drawText(QRect(lamp.x + 14, 390, 50, 20), Qt::AlignLeft | Qt::AlignVCenter, lamp.label);
  }
}

void DrawThermometer(QPainter& p) {
  const QRectF tube(452, 250, 36, 250);
  const QPointF bulb(470, 522);
  // Glass.
  p.setPen(QPen(QColor(230, 240, 250), 3));
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawRoundedRect(tube, 18, 18);
  p.drawEllipse(bulb, 30, 30);
  // Mercury.
  p.setPen(Qt::NoPen);
  p.setBrush(kMercury);
  // The column's rounded bottom runs into the bulb drawn next, so the two read as one shape.
  p.drawRoundedRect(QRectF(462, 330, 16, 190), 8, 8);
  p.drawEllipse(bulb, 22, 22);
  // Scale.
  p.setPen(QPen(QColor(230, 240, 250), 2));
  p.setFont(ArtFont("宋体", 13, false));
  for (int i = 0; i <= 4; ++i) {
    // Ticks fall at y = 480, 428, 376, 324 and 272, labelled 0 to 200 in steps of 50.
    const int y = 480 - i * 52;
    p.drawLine(492, y, 506, y);
    p.drawText(QRect(510, y - 10, 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(i * 50) + QStringLiteral("℃"));
  }
}

void DrawCurve(QPainter& p) {
  const QRect chart(590, 300, 180, 200);
  p.setPen(QPen(QColor(230, 240, 250, 160), 2));
  p.drawLine(chart.bottomLeft(), chart.bottomRight());
  p.drawLine(chart.bottomLeft(), chart.topLeft());
  QPainterPath curve;
  for (int x = 0; x <= chart.width(); x += 4) {
    // t runs from 0 to 1 over 46 points spaced 4 px apart across the 180 px chart.
    const double t = x / static_cast<double>(chart.width());
    // A heating curve settling at its set point, with a little ripple.
    const double level = 1.0 - std::exp(-4.0 * t) + 0.04 * std::sin(18.0 * t);
    // The curve keeps 10 px above the axis and spans 160 px. At t = 0 the level is 0 and y = 489,
    // the rect's bottom of 499 less 10. At t = 1 the level is about 0.95 and y is about 337.
    const QPointF point(chart.left() + x, chart.bottom() - 10 - level * (chart.height() - 40));
    if (x == 0) {
      curve.moveTo(point);
    } else {
      curve.lineTo(point);
    }
  }
  p.setPen(QPen(QColor(255, 150, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
}

void DrawTitle(QPainter& p) {
  p.setPen(Qt::white);
  p.setFont(ArtFont("宋体", 96, true));
  p.drawText(QRect(380, 50, 400, 110), Qt::AlignLeft | Qt::AlignVCenter, "TQM26");
  p.setFont(ArtFont("楷体", 36, false));
  p.setPen(QColor(200, 225, 250));
  p.drawText(QRect(384, 165, 400, 50), Qt::AlignLeft | Qt::AlignVCenter,
             QCoreApplication::translate("frmSplash", "温度变送模块调试软件"));
}

}  // namespace

void DrawSplashArt(QPainter& painter) {
  // The painter is saved and restored so the render hints and clip set here do not leak into the
  // caller's painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The clip keeps everything drawn within the 800 by 641 artwork area.
  painter.setClipRect(QRect(QPoint(0, 0), kSplashArtSize));
  DrawBackground(painter);
  DrawModule(painter);
  DrawThermometer(painter);
  DrawCurve(painter);
  DrawTitle(painter);
  painter.restore();
}

QIcon AppIcon() {
  QIcon icon;
  // There is one pixmap per size, and QIcon picks among them for the size asked.
  for (int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    // The pixmap is made transparent first, so the corners outside the rounded square stay clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The 64-unit design is scaled to each size: at 16 px the factor is 0.25, so the 60-unit
    // square becomes 15 px.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kDeep);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(26, 8, 12, 38), 6, 6);
    p.drawEllipse(QPointF(32, 48), 11, 11);
    p.setBrush(kMercury);
    p.drawRoundedRect(QRectF(29, 22, 6, 26), 3, 3);
    p.drawEllipse(QPointF(32, 48), 7, 7);
    // Painting ends before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace tqm::qt
