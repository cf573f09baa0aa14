/*
 * Maps language codes to the Language enum and switches the application's texts by installing or
 * removing one English QTranslator. LanguageSwitch reads the stored code from settings section
 * "View", key "Language". Choose applies a language, then writes back the code of whichever
 * language is actually in force. The translation file is loaded only when first needed for
 * English, and the destructor removes the translator if it is still installed.
 */
#include "qt/language.h"

#include <QCoreApplication>

namespace tqm::qt {
namespace {

constexpr const char* kSection = "View";
constexpr const char* kKey = "Language";
// Built from translations/tqm26_en.ts by lrelease and embedded as a resource.
constexpr const char* kEnglishFile = ":/i18n/tqm26_en.qm";

// ASCII-only lowercasing, so "EN" or "Zh" parse the same regardless of locale; other bytes pass
// through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<Language> ParseLanguage(std::string_view code) {
  const std::string lower = Lower(code);
  if (lower == "zh") return Language::Chinese;
  if (lower == "en") return Language::English;
  return std::nullopt;
}

std::string_view LanguageCode(Language language) {
  return language == Language::English ? "en" : "zh";
}

QString Tr(const char* context, const char* source, const char* disambiguation) {
  return QCoreApplication::translate(context, source, disambiguation);
}

LanguageSwitch::LanguageSwitch(ISettingsStore& settings) : settings_(settings) {}

LanguageSwitch::~LanguageSwitch() {
  if (installed_) QCoreApplication::removeTranslator(&english_);
}

Language LanguageSwitch::Stored() const {
  // A missing key reads as "zh", and an unknown code also falls back to Chinese.
  return ParseLanguage(settings_.Read(kSection, kKey, "zh")).value_or(Language::Chinese);
}

bool LanguageSwitch::Choose(Language language) {
  const bool ok = Apply(language);
  // Stores current_, not the requested language: if the English load fails, Chinese stays current
  // and "zh" is saved.
  settings_.Write(kSection, kKey, std::string(LanguageCode(current_)));
  return ok;
}

bool LanguageSwitch::Apply(Language language) {
  // Returning early keeps a repeated choice from installing the translator twice.
  if (language == current_) return true;
  if (language == Language::English) {
    // A translator already loaded is not loaded again; a failed load leaves it empty, so a later
    // choice retries.
    if (english_.isEmpty() && !english_.load(QString::fromLatin1(kEnglishFile))) return false;
    installed_ = QCoreApplication::installTranslator(&english_);
    if (!installed_) return false;
  } else if (installed_) {
    QCoreApplication::removeTranslator(&english_);
    installed_ = false;
  }
  current_ = language;
  return true;
}

}  // namespace tqm::qt
