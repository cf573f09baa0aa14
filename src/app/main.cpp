// tqm26-tool: the TQM26 temperature transmitter's configuration and test tool.
//
//   tqm26-tool [--lang en|zh]
//
// --lang chooses the language of the windows (English or Chinese) and keeps it for the
// next start, as the window's context menu does.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "qt/fonts.h"
#include "qt/language.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "qt/small_adapters.h"
#include "qt/startup.h"
#include "qt/window_style.h"
#include "ui/control_interfaces.h"

namespace {

// The value of "--lang VALUE" or "--lang=VALUE": empty when the option is not given,
// nullopt when it lacks its value.
std::optional<QString> LanguageOption(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--lang")) {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
    if (args[i].startsWith(QLatin1String("--lang="))) return args[i].mid(7);
  }
  return QString();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The application name stays Qt's default, the executable's name without its extension:
  // the settings are kept under it.
  tqm::qt::InstallFontSubstitutions();
  tqm::qt::InstallWindowStyle();

  tqm::qt::QtSettingsStore settings(tqm::qt::UserSettings());
  // The language first: every window takes its texts from it.
  tqm::qt::LanguageSwitch language(settings);
  const std::optional<QString> option = LanguageOption(QCoreApplication::arguments());
  const std::optional<tqm::qt::Language> chosen =
      !option ? std::nullopt
      : option->isEmpty() ? std::optional(language.Stored())
                          : tqm::qt::ParseLanguage(option->toStdString());
  if (!chosen) {
    std::fprintf(stderr, "tqm26-tool: --lang takes en (English) or zh (Chinese)\n");
    return 1;
  }
  if (!language.Choose(*chosen)) {
    std::fprintf(stderr, "tqm26-tool: the English texts could not be loaded; Chinese is used\n");
  }

  // Port numbers stand for devices by fixed rules; TQM26_PORTS and the setting "Ports/Map"
  // ("3=/dev/ttyUSB1,5=/dev/serial/by-id/...") override them.
  tqm::QtSerialLayer layer;
  const tqm::PortOverrides overrides = layer.SetPortOverrides(settings.Read("Ports", "Map", ""));
  if (!overrides.ok()) {
    QMessageBox::warning(nullptr, tqm::qt::Tr("frmMain", "TQM26调试软件"),
                         tqm::qt::Tr("Messages", "端口映射有误，已忽略：\n") +
                             QString::fromStdString(overrides.error_text));
  }
  tqm::QtTickCounter ticks;

  tqm::qt::StartUp startup(layer, ticks, settings, {}, nullptr, &language);
  startup.Main();
  return app.exec();
}
