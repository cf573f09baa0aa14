#include "app/command_line.h"

#include <QCommandLineParser>
#include <QtGlobal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "tqm_version.h"

namespace tqm::app {
namespace {

const OptionRow kHelpRow{
    {QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("Show this help and exit.")};
const OptionRow kVersionRow{
    {QStringLiteral("version")}, {}, QStringLiteral("Show the version and exit.")};

QCommandLineOption ToOption(const OptionRow& row) {
  return row.value_name.isEmpty() ? QCommandLineOption(row.names, row.description)
                                  : QCommandLineOption(row.names, row.description, row.value_name);
}

QString VersionText(const ProgramInfo& program) {
  const std::string built_with =
      std::string(" with Qt " QT_VERSION_STR ", running on Qt ") + qVersion();
  const std::string text = build::VersionText(program.name.toStdString(), built_with);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString GivenOptions::Value(const QString& name) const {
  const QStringList given = values.value(name);
  return given.isEmpty() ? QString() : given.constLast();
}

CommandLineResult ReadCommandLine(const ProgramInfo& program, std::span<const OptionRow> rows,
                                  const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(program.description);
  // "-abc" is refused rather than read as "-a -b -c": no program has short flags to join.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOption(ToOption(kHelpRow));
  parser.addOption(ToOption(kVersionRow));
  for (const OptionRow& row : rows) parser.addOption(ToOption(row));

  QStringList given = arguments;
  if (given.isEmpty()) given << program.name;
  if (!parser.parse(given)) return RefuseValue(program, parser.errorText());
  // Help and version win over everything else, so that they answer whatever else the
  // line holds.
  if (parser.isSet(kHelpRow.names.constLast())) {
    QString help = parser.helpText();
    // The usage line names the program as it is called by name, not by the path it was
    // started with, so that help2man and a reader see the same.
    const qsizetype usage_end = help.indexOf(QLatin1Char('\n'));
    help.replace(0, usage_end, QStringLiteral("Usage: %1 [options]").arg(program.name));
    return CommandLineExit{0, help};
  }
  if (parser.isSet(kVersionRow.names.constLast())) {
    return CommandLineExit{0, VersionText(program)};
  }
  if (!parser.positionalArguments().isEmpty()) {
    return RefuseValue(
        program,
        QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
  }
  GivenOptions options;
  for (const OptionRow& row : rows) {
    const QString& name = row.names.constLast();
    if (!parser.isSet(name)) continue;
    options.values[name] = row.value_name.isEmpty() ? QStringList() : parser.values(name);
  }
  return options;
}

CommandLineExit RefuseValue(const ProgramInfo& program, const QString& reason) {
  return CommandLineExit{
      1, QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(program.name, reason)};
}

std::optional<CommandLineExit> CheckLanguage(const ProgramInfo& program, const QString& language) {
  if (language == QStringLiteral("zh") || language == QStringLiteral("en")) return std::nullopt;
  return RefuseValue(program, QStringLiteral("--lang takes zh or en, not '%1'.").arg(language));
}

QStringList ProcessArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

int Finish(const CommandLineExit& exit) {
#ifdef Q_OS_WIN
  // The window is a windowed program on Windows, without a console of its own: --help and
  // its kin write to the console it was started from, where there is one.
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
#endif
  const QByteArray text = exit.text.toLocal8Bit();
  std::fputs(text.constData(), exit.code == 0 ? stdout : stderr);
  return exit.code;
}

}  // namespace tqm::app
