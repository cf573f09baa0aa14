// The command lines of the window (tqm26-tool) and of tqm26-render, read by Qt's parser
// before any window exists, the words split at NUL bytes: any words give options or an exit
// with its text, and nothing is thrown. An exit with code 0 answers only --help or
// --version; a refusal names the program and says why; accepted options hold a language the
// windows have, a settings file that is named, and a scale in its range.

#include <QString>
#include <QStringList>
#include <string>
#include <variant>
#include <vector>

#include "app/render_options.h"
#include "app/tool_options.h"
#include "fuzz_input.h"

namespace {

using namespace tqm::app;

// Whether an argument names one of `names` as an option: with one dash or two (Qt reads
// "-help" and "--h" as well), any value after '=' aside.
bool Asks(const QStringList& arguments, std::initializer_list<const char*> names) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    QString word = arguments[i];
    if (!word.startsWith(QLatin1Char('-'))) continue;
    word.remove(0, word.startsWith(QStringLiteral("--")) ? 2 : 1);
    word = word.section(QLatin1Char('='), 0, 0);
    for (const char* name : names) {
      if (word == QLatin1String(name)) return true;
    }
  }
  return false;
}

void CheckExit(const CommandLineExit& exit, const ProgramInfo& program, const QStringList& arguments) {
  tqm::fuzz::Require(!exit.text.isEmpty(), "an exit says something");
  if (exit.code == 0) {
    tqm::fuzz::Require(Asks(arguments, {"help", "h", "version"}),
                       "the program ends well only when asked for help or its version");
  } else {
    tqm::fuzz::Require(exit.code == 1 && exit.text.startsWith(program.name + QStringLiteral(": ")),
                       "a refusal names the program and exits 1");
  }
}

bool IsLanguage(const QString& language) {
  return language.isEmpty() || language == QStringLiteral("zh") || language == QStringLiteral("en");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  tqm::fuzz::FuzzInput in(data, size);
  const bool render = in.Byte() & 1;
  QStringList arguments{render ? QStringLiteral("tqm26-render") : QStringLiteral("tqm26-tool")};
  for (const std::string& word : in.RestWords(12)) arguments << QString::fromUtf8(word);

  if (render) {
    const auto read = ReadRenderOptions(arguments);
    if (const auto* exit = std::get_if<CommandLineExit>(&read)) {
      CheckExit(*exit, RenderProgram(), arguments);
      return 0;
    }
    const RenderOptions& options = std::get<RenderOptions>(read);
    bool ok = false;
    const double scale = options.scale.toDouble(&ok);
    tqm::fuzz::Require(ok && scale >= 0.5 && scale <= 8, "the scale is a number in its range");
    tqm::fuzz::Require(IsLanguage(options.language), "the language is one the windows have");
    return 0;
  }
  const auto read = ReadToolOptions(arguments);
  if (const auto* exit = std::get_if<CommandLineExit>(&read)) {
    CheckExit(*exit, ToolProgram(), arguments);
    return 0;
  }
  const ToolOptions& options = std::get<ToolOptions>(read);
  tqm::fuzz::Require(IsLanguage(options.language), "the language is one the windows have");
  tqm::fuzz::Require(options.settings_file.isEmpty() || arguments.join(QChar(0)).contains(options.settings_file),
                     "a settings file is one the command line names");
  return 0;
}
