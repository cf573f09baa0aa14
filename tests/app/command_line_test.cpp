/*
 * Checks both command-line readers. ReadToolOptions yields either ToolOptions or a CommandLineExit
 * with an exit code and the text to print, and ReadRenderOptions yields RenderOptions or the same
 * exit. Tables pair arguments with the code and a fragment of the text. Help is checked against
 * ToolOptionRows, so every option in that table must appear in it.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "app/render_options.h"
#include "app/tool_options.h"

namespace tqm::app {
namespace {

// Puts a program path first, as a real argument list has, so each row lists only what follows it.
QStringList Args(std::initializer_list<const char*> args) {
  QStringList list{QStringLiteral("/usr/bin/tqm26-tool")};
  for (const char* arg : args) list << QString::fromUtf8(arg);
  return list;
}

// The lines that end the program before any window: what they print, where, and the code.
TEST(ToolCommandLine, HelpVersionAndRefusalsEndTheProgram) {
  // Code 0 is help and version, and code 1 is a refusal. The text is matched as a fragment, so
  // wording around it may change.
  const struct {
    std::initializer_list<const char*> args;
    int code;
    const char* text;  // a part of what is printed
  } rows[] = {
      {{"--help"}, 0, "Usage: tqm26-tool [options]"},
      {{"-h"}, 0, "--settings <FILE>"},
      {{"--lang", "en", "--help"}, 0, "--lang <zh|en>"},
      {{"--version"}, 0, "tqm26-tool 1."},
      {{"--version"}, 0, "Licence: "},
      {{"--bogus"}, 1, "tqm26-tool: Unknown option 'bogus'."},
      {{"--lang", "fr"}, 1, "--lang takes zh or en, not 'fr'."},
      {{"--lang"}, 1, "Missing value after '--lang'."},
      {{"--settings="}, 1, "--settings takes a file name."},
      {{"COM3"}, 1, "Unexpected argument 'COM3'."},
      // Run together as one word, flags are refused, not split into letters.
      {{"-hv"}, 1, "Unknown option 'hv'."},
  };
  for (const auto& row : rows) {
    const QStringList args = Args(row.args);
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const auto read = ReadToolOptions(args);
    // Stops the row before std::get would throw on the other alternative.
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(read));
    const CommandLineExit& exit = std::get<CommandLineExit>(read);
    EXPECT_EQ(exit.code, row.code);
    EXPECT_TRUE(exit.text.contains(QString::fromUtf8(row.text))) << exit.text.toStdString();
    // Only refusals must point the user to the help text.
    if (row.code != 0) {
      EXPECT_TRUE(exit.text.contains(QStringLiteral("Try 'tqm26-tool --help'")));
    }
  }
}

TEST(ToolCommandLine, HelpListsEveryOptionOfTheTable) {
  const auto read = ReadToolOptions(Args({"--help"}));
  const QString help = std::get<CommandLineExit>(read).text;
  for (const OptionRow& row : ToolOptionRows()) {
    // The last name of each row must appear with two leading dashes.
    EXPECT_TRUE(help.contains(QStringLiteral("--") + row.names.constLast()))
        << row.names.constLast().toStdString();
  }
  // --version is checked by itself as well.
  EXPECT_TRUE(help.contains(QStringLiteral("--version")));
}

TEST(ToolCommandLine, OptionsReachTheWindow) {
  const struct {
    std::initializer_list<const char*> args;
    const char* settings_file;
    const char* language;
  } rows[] = {
      {{}, "", ""},
      {{"--lang", "en"}, "", "en"},
      {{"--lang=zh"}, "", "zh"},
      {{"--settings", "/tmp/bench 2.ini", "--lang", "en"}, "/tmp/bench 2.ini", "en"},
      {{"--lang", "en", "--lang", "zh"}, "", "zh"},  // the last one given counts
  };
  for (const auto& row : rows) {
    const QStringList args = Args(row.args);
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const auto read = ReadToolOptions(args);
    // The exit text is printed on failure, which shows why the arguments were refused.
    ASSERT_TRUE(std::holds_alternative<ToolOptions>(read))
        << std::get<CommandLineExit>(read).text.toStdString();
    const ToolOptions& options = std::get<ToolOptions>(read);
    EXPECT_EQ(options.settings_file, QString::fromUtf8(row.settings_file));
    EXPECT_EQ(options.language, QString::fromUtf8(row.language));
  }
}

TEST(RenderCommandLine, ReadsItsOptionsAndRefusesBadValues) {
  const auto drawn = ReadRenderOptions({QStringLiteral("tqm26-render"), QStringLiteral("--out"),
                                        QStringLiteral("pictures"), QStringLiteral("--scale"),
                                        QStringLiteral("2")});
  ASSERT_TRUE(std::holds_alternative<RenderOptions>(drawn));
  EXPECT_EQ(std::get<RenderOptions>(drawn).out_dir, QStringLiteral("pictures"));
  // The scale stays text here; "2" is accepted as given.
  EXPECT_EQ(std::get<RenderOptions>(drawn).scale, QStringLiteral("2"));

  const auto defaults = ReadRenderOptions({QStringLiteral("tqm26-render")});
  ASSERT_TRUE(std::holds_alternative<RenderOptions>(defaults));
  EXPECT_EQ(std::get<RenderOptions>(defaults).out_dir, QStringLiteral("docs"));
  EXPECT_EQ(std::get<RenderOptions>(defaults).scale, QStringLiteral("1"));

  // Zero, a non-number, a negative value and 9 are each refused with code 1.
  for (const char* scale : {"0", "x", "-1", "9"}) {
    SCOPED_TRACE(scale);
    const auto read = ReadRenderOptions(
        {QStringLiteral("tqm26-render"), QStringLiteral("--scale"), QString::fromUtf8(scale)});
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(read));
    EXPECT_EQ(std::get<CommandLineExit>(read).code, 1);
  }
}

}  // namespace
}  // namespace tqm::app
