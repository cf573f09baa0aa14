#include "qt/language.h"

namespace tqm::qt {

bool InstallTranslation(const QString& language) {
  // Chinese is the windows' own language; no other translation is built yet.
  return language.isEmpty() || language == QStringLiteral("zh");
}

}  // namespace tqm::qt
