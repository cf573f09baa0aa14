#include "qt/fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include "qt/twips.h"

namespace tqm::qt {

void InstallFontSubstitutions() {
  // Windows knows the faces by these names too; the free faces follow for other desktops.
  QFont::insertSubstitutions(
      QStringLiteral("宋体"),
      {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
       QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
  QFont::insertSubstitutions(
      QStringLiteral("楷体"),
      {QStringLiteral("KaiTi"), QStringLiteral("STKaiti"), QStringLiteral("AR PL UKai CN"),
       QStringLiteral("WenQuanYi Zen Hei")});
}

QFont MakeFont(const FontSpec& style) {
  QFont font(QString::fromUtf8(style.family));
  font.setPixelSize(PointsToPx(style.points));
  font.setBold(style.bold);
  return font;
}

}  // namespace tqm::qt
