#pragma once
// The command line of tqm26-render, which draws the windows into PNG files.

#include <QString>
#include <QStringList>
#include <span>
#include <variant>

#include "app/command_line.h"

namespace tqm::app {

struct RenderOptions {
  QString out_dir = QStringLiteral("docs");
  // Qt's scale factor as given ("2", "1.5"); "1" draws at 96 dpi.
  QString scale = QStringLiteral("1");
  // The language to draw the windows in; empty: Chinese, the windows' own.
  QString language;
};

const ProgramInfo& RenderProgram();
std::span<const OptionRow> RenderOptionRows();

std::variant<RenderOptions, CommandLineExit> ReadRenderOptions(const QStringList& arguments);

}  // namespace tqm::app
