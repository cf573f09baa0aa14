#pragma once
// The programs' command lines, read with QCommandLineParser before any QApplication exists:
// --help and --version must answer without a display, and an unknown option must not
// reach the window. Each program keeps its options in one table of rows; --help and
// --version are added to every table here.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <variant>

namespace tqm::app {

struct OptionRow {
  QStringList names;   // {"s", "settings"}: one-letter names take one dash
  QString value_name;  // empty for a flag
  QString description;
};

struct ProgramInfo {
  QString name;         // "tqm26-tool"
  QString description;  // shown under the usage line of --help
};

// The options given, by their long name (the last of the row's names), with their values
// (none for a flag).
struct GivenOptions {
  QMap<QString, QStringList> values;

  bool IsSet(const QString& name) const { return values.contains(name); }
  // The last value given for `name`, empty when not given.
  QString Value(const QString& name) const;
};

// The program ends here: `text` goes to standard output with code 0 (help, version) or to
// standard error with code 1 (a refused command line).
struct CommandLineExit {
  int code = 0;
  QString text;
};

using CommandLineResult = std::variant<GivenOptions, CommandLineExit>;

// `arguments` with the program name first, as the process got them.
CommandLineResult ReadCommandLine(const ProgramInfo& program, std::span<const OptionRow> rows,
                                  const QStringList& arguments);

// A refusal of a value the table cannot judge (a language, a scale), worded like the
// parser's own refusals.
CommandLineExit RefuseValue(const ProgramInfo& program, const QString& reason);

// The languages the windows can be asked for: "zh" (their own) and "en". Empty when
// `language` is one of them, else the refusal.
std::optional<CommandLineExit> CheckLanguage(const ProgramInfo& program, const QString& language);

// The process's arguments, decoded from the locale's 8-bit encoding as Qt does.
QStringList ProcessArguments(int argc, char** argv);

// Writes the exit's text where it belongs and gives the exit code.
int Finish(const CommandLineExit& exit);

}  // namespace tqm::app
