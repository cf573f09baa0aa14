// tqm26-tool: the TQM26 temperature transmitter's configuration and test tool.

#include <QApplication>
#include <QMessageBox>

#include "qt/small_adapters.h"
#include "qt/fonts.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "qt/startup.h"
#include "ui/control_interfaces.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The application name stays Qt's default, the executable's name without its extension:
  // the settings are kept under it.
  tqm::qt::InstallFontSubstitutions();

  tqm::qt::QtSettingsStore settings(tqm::qt::UserSettings());
  // Port numbers stand for devices by fixed rules; TQM26_PORTS and the setting "Ports/Map"
  // ("3=/dev/ttyUSB1,5=/dev/serial/by-id/...") override them.
  tqm::QtSerialLayer layer;
  const tqm::PortOverrides overrides = layer.SetPortOverrides(settings.Read("Ports", "Map", ""));
  if (!overrides.ok()) {
    QMessageBox::warning(
        nullptr, QString::fromUtf8(tqm::kApplicationTitle.data(), tqm::kApplicationTitle.size()),
        QStringLiteral("端口映射中以下各项有误，已忽略（其余各项照常使用）：\n") +
            QString::fromStdString(overrides.error_text));
  }
  tqm::QtTickCounter ticks;

  tqm::qt::StartUp startup(layer, ticks, settings);
  startup.Main();
  return app.exec();
}
