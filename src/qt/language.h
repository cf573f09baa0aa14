#pragma once
// The windows' language. Their texts are Chinese as written; another language comes from a
// Qt translation installed into the application before the first window is built.

#include <QString>

namespace tqm::qt {

// Installs the translation for `language` ("zh", "en"; empty: the saved or default choice).
// True when the windows will speak it; false when this build carries no translation for
// it, and the windows stay Chinese.
bool InstallTranslation(const QString& language);

}  // namespace tqm::qt
