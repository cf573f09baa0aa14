#pragma once
// The program's texts (platform/texts.h) from Qt's installed translators: the lowest Qt
// layer has it, so the serial layer words its failures in the user's language too.

#include <QCoreApplication>
#include <string>
#include <string_view>

#include "platform/texts.h"

namespace tqm {

class QtTexts final : public ITranslator {
 public:
  std::string translate(std::string_view context, std::string_view source,
                        std::string_view disambiguation = {}) const override {
    // Qt looks texts up by NUL-ended strings; views need not be.
    const std::string c(context), s(source), d(disambiguation);
    return QCoreApplication::translate(c.c_str(), s.c_str(), d.empty() ? nullptr : d.c_str())
        .toStdString();
  }
};

// `source` of `context` in the current language (lupdate reads these calls; a pattern's
// arguments go in with WithArgs around the call).
inline std::string Tr(const char* context, const char* source) {
  return QCoreApplication::translate(context, source).toStdString();
}

}  // namespace tqm
