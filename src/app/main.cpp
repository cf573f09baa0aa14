// tqm26-tool: the TQM26 temperature transmitter's configuration and test tool.

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <cstdio>
#include <memory>

#include "app/tool_options.h"
#include "qt/fonts.h"
#include "qt/language.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "qt/small_adapters.h"
#include "qt/startup.h"
#include "qt/window_style.h"
#include "ui/control_interfaces.h"

int main(int argc, char** argv) {
  // The command line is read before the QApplication exists: --help and --version answer
  // without a display, and a refused option never opens a window.
  auto read = tqm::app::ReadToolOptions(tqm::app::ProcessArguments(argc, argv));
  if (const auto* exit = std::get_if<tqm::app::CommandLineExit>(&read)) {
    return tqm::app::Finish(*exit);
  }
  const tqm::app::ToolOptions& options = std::get<tqm::app::ToolOptions>(read);

  // Qt sees only the program name: every option the tool takes is in its own table, so
  // none of Qt's own (-style, -platform) slips past the help text; QT_QPA_PLATFORM and
  // Qt's other environment variables still apply.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  // The application name stays Qt's default, the executable's name without its extension:
  // the settings are kept under it. The desktop file of the same name gives the window its
  // menu entry and icon on Wayland.
  QGuiApplication::setDesktopFileName(QStringLiteral("tqm26-tool"));
  tqm::qt::InstallFontSubstitutions();
  tqm::qt::InstallWindowStyle();

  std::unique_ptr<QSettings> stored =
      options.settings_file.isEmpty()
          ? tqm::qt::UserSettings()
          : std::make_unique<QSettings>(options.settings_file, QSettings::IniFormat);
  tqm::qt::QtSettingsStore settings(std::move(stored));
  // The language before any window: --lang (kept for the next start, as the context menu's
  // choice is), else the one chosen last time.
  tqm::qt::LanguageSwitch language(settings);
  const tqm::qt::Language chosen = options.language.isEmpty()
                                       ? language.Stored()
                                       : *tqm::qt::ParseLanguage(options.language.toStdString());
  if (!language.Choose(chosen)) {
    std::fprintf(stderr, "tqm26-tool: the English texts could not be loaded; the windows stay "
                         "in Chinese\n");
  }
  // Port numbers stand for devices by fixed rules; TQM26_PORTS and the setting "Ports/Map"
  // ("3=/dev/ttyUSB1,5=/dev/serial/by-id/...") override them.
  tqm::QtSerialLayer layer;
  const tqm::PortOverrides overrides = layer.SetPortOverrides(settings.Read("Ports", "Map", ""));
  if (!overrides.ok()) {
    QMessageBox::warning(nullptr, tqm::qt::Tr("frmMain", "TQM26调试软件"),
                         tqm::qt::Tr("Messages", "端口映射中以下各项有误，已忽略（其余各项照常使用）：\n") +
                             QString::fromStdString(overrides.error_text));
  }
  // The kernel's RS-485 mode for on-board UARTs ("on" or "BEFORE,AFTER" in ms).
  layer.SetRs485Setting(settings.Read("Ports", "RS485", ""));
  tqm::QtTickCounter ticks;

  tqm::qt::StartUp startup(layer, ticks, settings, {}, nullptr, &language);
  startup.Main();
  return app.exec();
}
