#pragma once
// The whole tool against the simulated module: tqm26-sim on a real pseudo-terminal (its line
// paced at the module's character time, as the simulator runs by default), the
// serial layer over Qt SerialPort with the module's link mapped to a port number by
// TQM26_PORTS, and the real main window (offscreen), driven through its widgets. Settings
// and message boxes are stand-ins, so nothing of the user's is touched and no box waits for
// a click. Waits run the event loop until a condition holds, with a generous bound.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "fakes/test_time.h"
#include "gui_doubles.h"
#include "protocol/codec.h"
#include "qt/main_window.h"
#include "serial/port_map.h"
#include "qt/qt_platform.h"
#include "qt/serial/qt_serial_layer.h"
#include "sim_process.h"
#include "ui/frm_main.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace tqm::e2e {

// Far beyond what any wait here needs (a search through the list up to 38400 baud takes
// about 5.5 s), and far below the test's own time limit; longer on a slower build.
inline const int kBoundMs = test::ScaledMs(20000);

// The hex text of a frame given without its CRC.
inline QString Framed(const std::string& text) {
  const auto frame = MakeRequestFrame(text);
  EXPECT_TRUE(frame.has_value()) << text;
  return QString::fromStdString(frame ? GetHEXString(*frame) : std::string());
}

class E2eTest : public ::testing::Test {
 protected:
  // The module's port number; within 1..16, so the search reaches it.
  static constexpr int kPort = 5;

  void TearDown() override { Stop(); }

  // Starts the module with `sim_args`, maps it to kPort and loads the window. With
  // `hermetic`, every other port the search walks (1..16) stands for a missing device in
  // the private directory, so adapters of the machine running the test play no part.
  void Start(const QStringList& sim_args, bool hermetic = false) {
    ASSERT_NO_FATAL_FAILURE(StartModule(sim_args));
    ASSERT_NO_FATAL_FAILURE(LoadWindow(ModuleLink(), hermetic));
  }

  QString ModuleLink() { return dir_.filePath(QStringLiteral("module")); }

  void StartModule(const QStringList& sim_args) {
    ASSERT_TRUE(dir_.isValid());
    sim_ = std::make_unique<SimProcess>();
    // -v: the module logs its frames, shown when a test fails.
    ASSERT_TRUE(sim_->Start(QStringList(sim_args) << QStringLiteral("-v"), ModuleLink()))
        << sim_->Error().toStdString();
  }

  // Maps `device` (a path or a network address) to kPort and loads the window.
  void LoadWindow(const QString& device, bool hermetic = false) {
    std::string map = std::to_string(kPort) + "=" + device.toStdString();
    if (hermetic) {
      for (int n = 1; n <= 16; ++n) {
        if (n == kPort) continue;
        map += "," + std::to_string(n) + "=" + dir_.filePath("absent").toStdString() +
               std::to_string(n);
      }
    }
    qputenv(kPortsEnvironmentVariable, QByteArray::fromStdString(map));
    // The layer reads TQM26_PORTS as the tool does; the system's own devices are left out
    // of the listing, so the port list is the same on every machine.
    layer_ = std::make_unique<QtSerialLayer>([] { return std::vector<std::string>{}; });
    ASSERT_TRUE(layer_->SetPortOverrides("").ok());
    ASSERT_EQ(layer_->Ports().Device(kPort), device.toStdString());

    window_ = std::make_unique<qt::MainWindow>(*layer_, ticks_, settings_, &messages_);
    window_->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), kBoundMs));
  }

  void Stop() {
    window_.reset();  // closes the port
    layer_.reset();
    sim_.reset();
    qunsetenv(kPortsEnvironmentVariable);
    settings_.values.clear();
    messages_.shown.clear();
  }

  template <typename W>
  W& Widget(std::string_view name) {
    W* widget = qobject_cast<W*>(window_->Control(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }
  QComboBox& Combo(std::string_view name) { return Widget<QComboBox>(name); }
  QLineEdit& Edit(std::string_view name) { return Widget<QLineEdit>(name); }

  void Click(std::string_view button) {
    QPushButton& b = Widget<QPushButton>(button);
    ASSERT_TRUE(b.isVisible()) << button << " is not shown";
    ASSERT_TRUE(b.isEnabled()) << button << " is disabled";
    QTest::mouseClick(&b, Qt::LeftButton);
  }

  // Chooses the entry that reads `text`, as the user does in the drop-down list.
  void Choose(std::string_view list, const QString& text) {
    QComboBox& combo = Combo(list);
    const int index = combo.findText(text);
    ASSERT_GE(index, 0) << "no entry " << text.toStdString() << " in " << list;
    combo.setCurrentIndex(index);
  }

  static QString PortEntry() { return QStringLiteral("COM%1").arg(kPort); }

  // Port, rate, "打开", and the station address every request goes to.
  void OpenAt(const QString& rate, const QString& station = QStringLiteral("1")) {
    Choose("ComboPort", PortEntry());
    Choose("Combt", rate);
    Click("cmdOpenPort");
    ASSERT_TRUE(window_->Logic().oComm()->PortOpen()) << Messages();
    ASSERT_TRUE(Widget<QPushButton>("cmdClosePort").isEnabled());
    Edit("Slaveaddr").setText(station);
  }

  QString Monitor() { return Widget<QPlainTextEdit>("txtMonitor").toPlainText(); }

  // The hex lines that follow each line starting with `heading` in the monitor.
  QStringList FramesAfter(const QString& heading) {
    const QStringList lines = Monitor().split(QLatin1Char('\n'));
    QStringList frames;
    for (int i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].startsWith(heading)) frames << lines[i + 1];
    }
    return frames;
  }
  QStringList Sent() { return FramesAfter(QStringLiteral("发送: ")); }
  QStringList Received() { return FramesAfter(QStringLiteral("接收: ")); }

  bool WaitFor(const std::function<bool()>& done, int bound_ms = kBoundMs) {
    return QTest::qWaitFor(done, bound_ms);
  }

  std::string Messages() const {
    std::string all;
    for (const std::string& m : messages_.shown) all += "[" + m + "] ";
    return all;
  }
  // For failure output: what the module saw and sent.
  std::string Context() {
    return "monitor:\n" + Monitor().toStdString() + "\nmessages: " + Messages() +
           "\nmodule log:\n" + (sim_ ? sim_->Log().toStdString() : std::string());
  }

  QTemporaryDir dir_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<QtSerialLayer> layer_;
  QtTickCounter ticks_;
  qt::testing::MemorySettings settings_;
  qt::testing::RecordingMessages messages_;
  std::unique_ptr<qt::MainWindow> window_;
};

}  // namespace tqm::e2e
