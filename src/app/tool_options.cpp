/*
 * Defines the command line of tqm26-tool: its two options, the program's help text, and
 * ReadToolOptions, which turns parsed arguments into ToolOptions. ReadCommandLine does the generic
 * parsing. Each option is then checked in turn, and the first bad value becomes the returned
 * CommandLineExit. Options left out stay empty, which means the saved language and the user's own
 * settings.
 */
#include "app/tool_options.h"

#include <array>

namespace tqm::app {
namespace {

// Each row holds the option's name, its value placeholder and its help line; these are the only
// options ReadCommandLine will accept.
const std::array<OptionRow, 2> kRows{{
    {{QStringLiteral("lang")},
     QStringLiteral("zh|en"),
     QStringLiteral("Language of the windows: zh (Chinese, the default) or en (English).")},
    {{QStringLiteral("settings")},
     QStringLiteral("FILE"),
     QStringLiteral("Keep the settings (port, baud rate, view, port map) in the INI file FILE "
                    "instead of the user's own settings, e.g. for a test or a second bench.")},
}};

}  // namespace

const ProgramInfo& ToolProgram() {
  // Built once, on first use, as a function-local static; callers keep the reference.
  static const ProgramInfo program{
      QStringLiteral("tqm26-tool"),
      QStringLiteral(
          "Configures and tests TQM26 temperature transmitter modules on an RS-485 line:\n"
          "reads the live temperature, reads and sets the station address, the baud rate\n"
          "and the module's other parameters, searches ports and baud rates for a module\n"
          "and shows every frame in a monitor.\n"
          "\n"
          "Ports are numbered COM1 to COM100. On Linux ttyUSB0-7 are COM1-8, ttyACM0-7\n"
          "COM9-16, ttyS0-15 COM17-32, other devices COM33 on. The environment variable\n"
          "TQM26_PORTS (\"3=/dev/serial/by-id/...,7=rfc2217://host:4001\") gives a number\n"
          "to any device or network port. The settings are kept in\n"
          "~/.config/tqm26-tool/tqm26-tool.conf unless --settings names a file.")};
  return program;
}

std::span<const OptionRow> ToolOptionRows() {
  return kRows;
}

std::variant<ToolOptions, CommandLineExit> ReadToolOptions(const QStringList& arguments) {
  // Help, errors or other early exits from the generic reader are returned untouched.
  CommandLineResult read = ReadCommandLine(ToolProgram(), ToolOptionRows(), arguments);
  if (auto* exit = std::get_if<CommandLineExit>(&read)) return *exit;
  const GivenOptions& given = std::get<GivenOptions>(read);
  ToolOptions options;
  if (given.IsSet(QStringLiteral("lang"))) {
    options.language = given.Value(QStringLiteral("lang"));
    // The language is checked before --settings, so a bad --lang is reported even when --settings
    // is also bad.
    if (auto refused = CheckLanguage(ToolProgram(), options.language)) return *refused;
  }
  if (given.IsSet(QStringLiteral("settings"))) {
    options.settings_file = given.Value(QStringLiteral("settings"));
    // Refused only when the option is given with an empty value; leaving it out keeps the empty
    // default, which means the user's own settings.
    if (options.settings_file.isEmpty()) {
      return RefuseValue(ToolProgram(), QStringLiteral("--settings takes a file name."));
    }
  }
  return options;
}

}  // namespace tqm::app
