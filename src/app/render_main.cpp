// tqm26-render: draws the main window (shipped and expert view), the bus window, the
// calibration assistant and the splash screen into PNG files for the documentation, without
// a display.
//
//   tqm26-render [--out DIR] [--scale N] [--lang zh|en]   (see --help)
//
// Writes DIR/main-window.png, DIR/main-window-expert.png, DIR/bus-window.png,
// DIR/calibration.png and DIR/splash.png; at a scale
// other than 1 the names end in "@Nx", in English ("--lang en") in "-en" before that. The
// expert view is drawn whole, as on a screen large enough for it. The window is loaded against a stand-in serial
// device with ports 1 and 3 and settings kept in memory, so nothing of the user's changes;
// the bus window and the calibration assistant work against a small stand-in bus on it.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPixmap>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/render_options.h"
#include "protocol/codec.h"
#include "protocol/parameters.h"
#include "qt/bus_window.h"
#include "qt/calibration_window.h"
#include "qt/fonts.h"
#include "qt/language.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/splash.h"
#include "qt/window_style.h"
#include "serial/serial_layer.h"
#include "ui/frm_main.h"

namespace {

// Ports 1 and 3 open. Until Answer(true) nothing ever answers; then a small bus answers at
// once: modules at stations 3, 7 and 12, and two at station 15 whose replies collide.
class StandInSerial : public tqm::ISerialLayer {
 public:
  void Answer(bool on) { answering_ = on; }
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
  int sio_read(int, uint8_t* buf, int len) override {
    const int n = std::min(len, static_cast<int>(pending_.size()));
    std::copy_n(pending_.begin(), n, buf);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    return n;
  }
  int sio_write(int, const uint8_t* buf, int len) override {
    if (answering_ && len == 8 && tqm::CheckCRC(std::span(buf, 8), 8)) Reply(buf);
    return len;
  }

 private:
  struct Module {
    uint8_t station;
    int16_t temperature;  // tenths, as measured
    uint16_t sensor;      // the sensor type's code
    uint16_t id;
    int16_t calibration = 0;
  };

  void Reply(const uint8_t* request) {
    const uint8_t station = request[0];
    const uint8_t function = request[1];
    const auto reg = static_cast<uint16_t>(request[2] << 8 | request[3]);
    const auto value = static_cast<uint16_t>(request[4] << 8 | request[5]);
    if (station == 15) {  // two modules at one address: their replies collide
      pending_.insert(pending_.end(), {0x0F, 0x03, 0x02, 0x0F, 0x03, 0x5A, 0x5A});
      return;
    }
    Module* module = nullptr;
    for (Module& m : modules_) {
      if (m.station == station) module = &m;
    }
    if (!module) return;
    if (function == 0x06) {
      if (reg == tqm::RegisterOf("sensor-calibration")) module->calibration = static_cast<int16_t>(value);
      pending_.insert(pending_.end(), request, request + 8);
      return;
    }
    uint16_t word = 0;
    if (reg == tqm::RegisterOf("temperature")) {
      word = static_cast<uint16_t>(module->temperature + module->calibration);
    } else if (reg == tqm::RegisterOf("module-temperature")) {
      word = 275;
    } else if (reg == tqm::RegisterOf("sensor-type")) {
      word = module->sensor;
    } else if (reg == tqm::RegisterOf("id")) {
      word = module->id;
    } else if (reg == tqm::RegisterOf("address-baud")) {
      word = static_cast<uint16_t>(station << 8 | 3);
    } else if (reg == tqm::RegisterOf("sensor-calibration")) {
      word = static_cast<uint16_t>(module->calibration);
    }
    const tqm::ByteArray reply = tqm::WithCrc(
        {station, 0x03, 0x02, static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    pending_.insert(pending_.end(), reply.begin(), reply.end());
  }

  bool answering_ = false;
  std::vector<uint8_t> pending_;
  std::vector<Module> modules_ = {
      {3, 215, 0x00, 0x3A7C}, {7, 251, 0x10, 0x51E2}, {12, 238, 0x01, 0x1C05}};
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

  // The bus window after a scan of stations 1..16, with station 7 chosen and two modules
  // ticked, and the calibration assistant after a calibration of station 7.
  serial.Answer(true);
  window.Logic().cmdOpenPort_Click();
  window.OpenBus();
  tqm::qt::BusWindow& bus = *window.Bus();
  bus.resize(860, 440);
  bus.Last().setValue(16);
  bus.ScanClicked();
  const auto settle = [](const std::function<bool()>& busy) {
    QElapsedTimer waited;
    waited.start();
    while (busy() && waited.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  settle([&] { return bus.Panel().Working(); });
  for (int row = 0; row < bus.Table().rowCount(); ++row) {
    const QString station = bus.Table().item(row, 1)->text();
    if (station == QStringLiteral("7")) bus.Table().setCurrentCell(row, 1);
    if (station == QStringLiteral("7") || station == QStringLiteral("12")) {
      bus.Table().item(row, 0)->setCheckState(Qt::Checked);
    }
  }
  QApplication::processEvents();
  ok = Save(bus, out, QStringLiteral("bus-window"), suffix) && ok;

  // The log in the temporary folder, under a name that reads the same in every picture.
  const QString log = QDir::temp().filePath(QStringLiteral("tqm26-calibration.csv"));
  QFile::remove(log);
  settings.Write("Calibration", "LogFile", log.toStdString());
  window.OpenCalibration();
  tqm::qt::CalibrationWindow& calibration = *window.Calibration();
  calibration.resize(460, 430);
  calibration.Reference().setText(QLocale().toString(23.5, 'f', 1));
  calibration.MeasureClicked();
  settle([&] { return calibration.Run().Working(); });
  calibration.WriteClicked();
  settle([&] { return calibration.Run().Working(); });
  QApplication::processEvents();
  ok = Save(calibration, out, QStringLiteral("calibration"), suffix) && ok;
  bus.close();
  calibration.close();
  QFile::remove(log);

  bool running = false;
  tqm::QtTimer timer;
  tqm::qt::frmSplash splash(running, timer, [] {});
  splash.Load();
  splash.ShowSplash();
  QApplication::processEvents();
  ok = Save(splash, out, QStringLiteral("splash"), suffix) && ok;
  return ok ? 0 : 1;
}
