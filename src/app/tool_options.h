#pragma once
// The command line of tqm26-tool, the window.

#include <QString>
#include <QStringList>
#include <span>
#include <variant>

#include "app/command_line.h"

namespace tqm::app {

// What the window is started with; read before the QApplication exists.
struct ToolOptions {
  // An INI file that holds the settings instead of the user's own; empty: the user's.
  QString settings_file;
  // The language the command line asks for ("zh" or "en"); empty: the saved or default
  // choice. Handed to the windows' translation at start-up (qt/language.h).
  QString language;
};

const ProgramInfo& ToolProgram();
std::span<const OptionRow> ToolOptionRows();

std::variant<ToolOptions, CommandLineExit> ReadToolOptions(const QStringList& arguments);

}  // namespace tqm::app
