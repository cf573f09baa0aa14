// tqm26-render: draws the main window (shipped and expert view) and the splash screen into
// PNG files for the documentation, without a display.
//
//   tqm26-render [--out DIR] [--scale N] [--lang zh|en]   (see --help)
//
// Writes DIR/main-window.png, DIR/main-window-expert.png and DIR/splash.png; at a scale
// other than 1 the names end in "@Nx", in English ("--lang en") in "-en" before that. The
// expert view is drawn whole, as on a screen large enough for it. The window is loaded against a stand-in serial
// device with ports 1 and 3 and settings kept in memory, so nothing of the user's changes.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <map>
#include <string>

#include "app/render_options.h"
#include "qt/fonts.h"
#include "qt/language.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/splash.h"
#include "qt/window_style.h"
#include "serial/serial_layer.h"
#include "ui/frm_main.h"

namespace {

// Ports 1 and 3 open; nothing ever answers.
class StandInSerial : public tqm::ISerialLayer {
 public:
  int sio_open(int port) override { return port == 1 || port == 3 ? 0 : -1; }
  int sio_close(int) override { return 0; }
  int sio_ioctl(int, int, int) override { return 0; }
  int sio_flowctrl(int, int) override { return 0; }
  int sio_DTR(int, int) override { return 0; }
  int sio_RTS(int, int) override { return 0; }
  int32_t sio_getbaud(int) override { return 9600; }
  int sio_GetWriteTimeouts(int, int32_t& total_ms) override {
    total_ms = 500;
    return 0;
  }
  int sio_SetWriteTimeouts(int, int32_t) override { return 0; }
  int sio_read(int, uint8_t*, int) override { return 0; }
  int sio_write(int, const uint8_t*, int len) override { return len; }
};

class MemorySettings : public tqm::ISettingsStore {
 public:
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    const auto it = values_.find(section + "/" + key);
    return it == values_.end() ? fallback : it->second;
  }
  void Write(const std::string& section, const std::string& key,
             const std::string& value) override {
    values_[section + "/" + key] = value;
  }

 private:
  std::map<std::string, std::string> values_;
};

class SilentMessages : public tqm::IMessageBox {
 public:
  void Show(const std::string& text, tqm::MessageIcon, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
};

bool Save(QWidget& widget, const QString& dir, const QString& name, const QString& suffix) {
  const QString path = QDir(dir).filePath(name + suffix + QStringLiteral(".png"));
  const bool ok = widget.grab().save(path);
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  auto read = tqm::app::ReadRenderOptions(tqm::app::ProcessArguments(argc, argv));
  if (const auto* exit = std::get_if<tqm::app::CommandLineExit>(&read)) {
    return tqm::app::Finish(*exit);
  }
  const tqm::app::RenderOptions& options = std::get<tqm::app::RenderOptions>(read);
  const QString& out = options.out_dir;
  const QString& scale = options.scale;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", scale.toLatin1());
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  tqm::qt::InstallFontSubstitutions();
  tqm::qt::InstallWindowStyle();
  QDir().mkpath(out);
  const tqm::qt::Language language = options.language.isEmpty()
                                         ? tqm::qt::Language::Chinese
                                         : *tqm::qt::ParseLanguage(options.language.toStdString());
  const QString suffix =
      (language == tqm::qt::Language::English ? QStringLiteral("-en") : QString()) +
      (scale == QStringLiteral("1") ? QString() : QStringLiteral("@") + scale + QStringLiteral("x"));

  StandInSerial serial;
  tqm::QtTickCounter ticks;
  MemorySettings settings;
  settings.Write("Config", "ComPort", "1");
  settings.Write("Config", "Baudrate", "3");
  SilentMessages messages;
  tqm::qt::LanguageSwitch languages(settings);
  if (!languages.Choose(language)) {
    std::fprintf(stderr, "tqm26-render: the English texts could not be loaded\n");
    return 1;
  }

  tqm::qt::MainWindow window(serial, ticks, settings, &messages, &languages);
  // The whole expert view, as on a screen large enough for it.
  window.SetScreenArea([] { return QRect(0, 0, 4096, 4096); });
  window.ShowWindow();
  // A read of the live temperature as the monitor logs it.
  window.TextBox("TC")->SetText("25.3");
  const tqm::ITranslator& texts = window.Texts();
  window.Logic().AddMonitorLine(texts.translate("Monitor", "发送: ") +
                                "\r\n01 03 00 00 00 01 84 0A");
  window.Logic().AddMonitorLine(texts.translate("Monitor", "接收: ") + "\r\n01 03 02 00 FD 79 C5");
  QApplication::processEvents();
  bool ok = Save(window, out, QStringLiteral("main-window"), suffix);
  window.SetExpertView(true);
  QApplication::processEvents();
  ok = Save(window, out, QStringLiteral("main-window-expert"), suffix) && ok;

  bool running = false;
  tqm::QtTimer timer;
  tqm::qt::frmSplash splash(running, timer, [] {});
  splash.Load();
  splash.ShowSplash();
  QApplication::processEvents();
  ok = Save(splash, out, QStringLiteral("splash"), suffix) && ok;
  return ok ? 0 : 1;
}
