/*
 * Defines the command line of tqm26-render and turns the parsed arguments into RenderOptions.
 * kRows lists the three options that ReadCommandLine accepts, and RenderProgram supplies the name
 * and help text. ReadRenderOptions then checks each given value in turn. It returns either the
 * filled options or the CommandLineExit that the generic reader or a refusal produced. Options not
 * given keep the defaults set in RenderOptions.
 */
#include "app/render_options.h"

#include <array>

namespace tqm::app {
namespace {

// Each row holds the option's name, the placeholder shown for its value, and its help line;
// ReadCommandLine accepts only these names.
const std::array<OptionRow, 3> kRows{{
    {{QStringLiteral("out")},
     QStringLiteral("DIR"),
     QStringLiteral("Write the pictures into DIR (default: docs).")},
    {{QStringLiteral("scale")},
     QStringLiteral("N"),
     QStringLiteral("Draw at N times 96 dpi, 0.5 to 8 (default 1); the file names then end "
                    "in @Nx.")},
    {{QStringLiteral("lang")},
     QStringLiteral("zh|en"),
     QStringLiteral("Language of the windows drawn: zh (Chinese, the default) or en.")},
}};

// Both bounds are inclusive, so 0.5 and 8 themselves are accepted.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 8.0;

}  // namespace

const ProgramInfo& RenderProgram() {
  // A function-local static is built once, on the first call, and the returned reference stays
  // valid for the whole program.
  static const ProgramInfo program{
      QStringLiteral("tqm26-render"),
      QStringLiteral("Draws the main window (as shipped and in the expert view), the bus window,\n"
                     "the calibration assistant and the splash screen of tqm26-tool into\n"
                     "DIR/main-window.png, DIR/main-window-expert.png, DIR/bus-window.png,\n"
                     "DIR/calibration.png and DIR/splash.png, without a display. The window is\n"
                     "loaded against a stand-in serial device (a small bus of modules) with\n"
                     "settings kept in memory, so nothing of the user's changes.")};
  return program;
}

std::span<const OptionRow> RenderOptionRows() {
  return kRows;
}

std::variant<RenderOptions, CommandLineExit> ReadRenderOptions(const QStringList& arguments) {
  // Any CommandLineExit from the generic reader is passed back unchanged, before any value here is
  // looked at.
  CommandLineResult read = ReadCommandLine(RenderProgram(), RenderOptionRows(), arguments);
  if (auto* exit = std::get_if<CommandLineExit>(&read)) return *exit;
  const GivenOptions& given = std::get<GivenOptions>(read);
  RenderOptions options;
  if (given.IsSet(QStringLiteral("out"))) options.out_dir = given.Value(QStringLiteral("out"));
  // This runs after the optional override, so the default "docs" passes and only an explicitly
  // empty --out is refused.
  if (options.out_dir.isEmpty()) {
    return RefuseValue(RenderProgram(), QStringLiteral("--out takes a directory."));
  }
  if (given.IsSet(QStringLiteral("scale"))) {
    // The text is kept exactly as typed, e.g. "1.50" stays "1.50"; it is parsed only to check the
    // range.
    options.scale = given.Value(QStringLiteral("scale"));
    bool ok = false;
    const double scale = options.scale.toDouble(&ok);
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too. Tracing "0.4": ok is true but 0.4 < 0.5, so it is refused; "abc" fails at ok.
    if (!ok || !(scale >= kMinScale && scale <= kMaxScale)) {
      return RefuseValue(
          RenderProgram(),
          QStringLiteral("--scale takes a number from 0.5 to 8, not '%1'.").arg(options.scale));
    }
  }
  if (given.IsSet(QStringLiteral("lang"))) {
    options.language = given.Value(QStringLiteral("lang"));
    // CheckLanguage yields a refusal only when the value is not acceptable; otherwise reading goes
    // on.
    if (auto refused = CheckLanguage(RenderProgram(), options.language)) return *refused;
  }
  return options;
}

}  // namespace tqm::app
