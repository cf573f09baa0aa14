#pragma once
// The language of the windows: Chinese, as designed, or English from Qt's translation file
// (translations/tqm26_en.ts, built into the program). The choice is kept in the settings
// ("View/Language": "zh" or "en") and takes effect at once: installing or removing the
// translator sends every window a language-change event, and each window sets its texts
// again. Lines already in the monitor stay as they were written.

#include <QTranslator>
#include <optional>
#include <string>
#include <string_view>

#include "ui/control_interfaces.h"
#include "platform/texts.h"
#include "qt/serial/qt_texts.h"

namespace tqm::qt {

enum class Language { Chinese, English };

// "zh" or "en" (any case); nullopt for anything else.
std::optional<Language> ParseLanguage(std::string_view code);
std::string_view LanguageCode(Language language);

// A text of the Qt windows in the current language.
QString Tr(const char* context, const char* source, const char* disambiguation = nullptr);

class LanguageSwitch {
 public:
  explicit LanguageSwitch(ISettingsStore& settings);
  ~LanguageSwitch();
  LanguageSwitch(const LanguageSwitch&) = delete;
  LanguageSwitch& operator=(const LanguageSwitch&) = delete;

  // The stored choice; Chinese when none or an unknown one is stored.
  Language Stored() const;
  Language Current() const { return current_; }
  // Switches the application's texts at once and keeps the choice for the next start.
  // False, and Chinese left in force, when the English translation cannot be loaded.
  bool Choose(Language language);

 private:
  bool Apply(Language language);

  ISettingsStore& settings_;
  QTranslator english_;
  bool installed_ = false;
  Language current_ = Language::Chinese;
};

}  // namespace tqm::qt
