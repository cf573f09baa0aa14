// The windows in English and back in Chinese: captions, tooltips, entries, message boxes
// and monitor lines from the translation built into the program; the choice kept in the
// settings. And the port entries' tooltips, which name their devices.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "qt/language.h"
#include "qt/bus_window.h"
#include "qt/calibration_window.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/splash.h"
#include "ui/main_controls.h"

namespace tqm::qt {
namespace {

using testing::MemorySettings;
using testing::RecordingMessages;

// Port 1 is an adapter with a stable name; port 3 a device without one.
class NamedPorts : public fakes::ScriptedSerial {
 public:
  using ScriptedSerial::ScriptedSerial;
  // Port 1 has a device path and a stable name; any other port has only a path under /dev/pts and
  // an empty stable name, so its tooltip has one line.
  Identity PortIdentity(int port) const override {
    if (port == 1) return {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"};
    return {"/dev/pts/" + std::to_string(port), {}};
  }
};

class LanguageTest : public ::testing::Test {
 protected:
  // Ports 1 and 3 become combo entries 0 and 1, the order the port test below relies on.
  void SetUp() override {
    serial.AddPort(1);
    serial.AddPort(3);
  }
  // The window is dropped before the language is set back to Chinese, the language the captions of
  // the other window tests are checked in.
  void TearDown() override {
    window.reset();
    languages.Choose(Language::Chinese);
  }
  MainWindow& Open() {
    // Unlike the plain window tests, the language switch is passed in, so the window offers the
    // language actions.
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages, &languages);
    window->ShowWindow();
    return *window;
  }
  template <typename W>
  W& Control(std::string_view name) {
    auto* w = qobject_cast<W*>(window->Control(name));
    // The failure names the control that is missing or is not of the asked type.
    if (!w) ADD_FAILURE() << "no control " << name;
    return *w;
  }
  void Click(std::string_view button) {
    QTest::mouseClick(&Control<QPushButton>(button), Qt::LeftButton);
  }
  // Every caption of the control table as it is shown, against the table's text.
  void ExpectTableCaptions() {
    for (const ControlSpec& entry : MainControls()) {
      SCOPED_TRACE(std::string(entry.name));
      // The table's caption is UTF-8, so it is converted with its explicit size rather than as a
      // terminated string.
      const QString designed = QString::fromUtf8(entry.caption.data(), entry.caption.size());
      QWidget* w = window->Control(entry.name);
      // Starting from the designed text, controls other than buttons, group boxes and labels match
      // trivially; only those three kinds compare what they show.
      QString shown = designed;
      if (auto* button = qobject_cast<QPushButton*>(w)) shown = button->text();
      if (auto* panel = qobject_cast<QGroupBox*>(w)) shown = panel->title();
      if (auto* label = qobject_cast<QLabel*>(w)) shown = label->text();
      EXPECT_EQ(shown, designed);
      // Tooltips are compared only where the table gives one.
      if (!entry.tooltip.empty()) {
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(entry.tooltip.data(), entry.tooltip.size()));
      }
      // Entries are compared only for combo boxes whose table row lists items, entry by entry up
      // to the widget's count.
      if (auto* list = qobject_cast<QComboBox*>(w); list && !entry.items.empty()) {
        for (int i = 0; i < list->count(); ++i) {
          EXPECT_EQ(list->itemText(i).toStdString(), entry.items[static_cast<std::size_t>(i)]);
        }
      }
    }
  }

  fakes::VirtualClock clock;
  NamedPorts serial{clock};
  QtTickCounter ticks;
  MemorySettings settings;
  RecordingMessages messages;
  LanguageSwitch languages{settings};
  std::unique_ptr<MainWindow> window;
};

TEST_F(LanguageTest, SwitchesToEnglishFromTheContextMenuAndBackToTheDesignedChinese) {
  MainWindow& w = Open();
  ExpectTableCaptions();
  EXPECT_TRUE(w.LanguageAction(Language::Chinese).isChecked());
  EXPECT_TRUE(w.actions().contains(&w.LanguageAction(Language::English)));

  w.LanguageAction(Language::English).trigger();
  // Choosing English stores "en" under View/Language.
  EXPECT_EQ(settings.values["View/Language"], "en");
  EXPECT_TRUE(w.LanguageAction(Language::English).isChecked());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("TQM26 Setup Tool WWW.OSTREVIN.EXAMPLE V1.0"));
  EXPECT_EQ(Control<QLabel>("Label5").text(), QStringLiteral("TQM26 Setup Tool"));
  EXPECT_EQ(Control<QGroupBox>("Frame3").title(), QStringLiteral("Live temperature"));
  EXPECT_EQ(Control<QPushButton>("Command8").text(), QStringLiteral("Read"));
  EXPECT_EQ(Control<QPushButton>("cmdOpenPort").text(), QStringLiteral("Open"));
  // One Chinese word, two English ones: the auto-send switch is "On", not "Open".
  EXPECT_EQ(Control<QPushButton>("Command19").text(), QStringLiteral("On"));
  EXPECT_EQ(Control<QPushButton>("Command22").text(), QStringLiteral("Off"));
  EXPECT_EQ(Control<QComboBox>("Combt").toolTip(), QStringLiteral("43000 is not supported"));
  EXPECT_EQ(Control<QComboBox>("DEP").itemText(2), QStringLiteral("PWM control (0-20)"));
  EXPECT_EQ(Control<QComboBox>("protocol").currentText(), QStringLiteral("Choose"));
  EXPECT_EQ(Control<QComboBox>("Combt").itemText(4), QStringLiteral("19200"));
  EXPECT_EQ(w.ExpertAction().text(), QStringLiteral("Expert view"));
  EXPECT_EQ(w.AboutAction().text(), QStringLiteral("About"));
  EXPECT_EQ(w.TrendAction().text(), QStringLiteral("Temperature trend"));
  EXPECT_EQ(w.MonitorTimesAction().text(), QStringLiteral("Show times"));

  // A message box, a refusal naming its panel, and the monitor's line prefix.
  Click("Command8");
  // Asserted first, since back() on an empty vector has no element to read.
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back(), "The port is not open!");
  // A non-numeric address makes the command refused, and the message names the panel by its
  // English caption.
  Control<QLineEdit>("Slaveaddr").setText(QStringLiteral("abc"));
  Click("Command8");
  EXPECT_EQ(messages.shown.back(),
            "The station address is not a valid number; the command of “Live temperature” was "
            "not sent.");
  Control<QLineEdit>("Slaveaddr").setText(QStringLiteral("1"));
  // Entry 0 is port 1, the port the fake serial has.
  Control<QComboBox>("ComboPort").setCurrentIndex(0);
  Click("cmdOpenPort");
  ASSERT_TRUE(serial.Find(1)->open);
  Click("Command8");
  // The monitor's prefix follows the language too, and Text() gives the breaks as "\r\n".
  EXPECT_EQ(w.TextBox("txtMonitor")->Text(), "Sent: \r\n01 03 00 00 00 01 84 0A\r\n");
  // The port is closed again, so the last click below meets the "not open" message in Chinese.
  Click("cmdClosePort");

  // Back in Chinese, "zh" is stored and every caption equals the table again, the table's text
  // being the designed Chinese.
  w.LanguageAction(Language::Chinese).trigger();
  EXPECT_EQ(settings.values["View/Language"], "zh");
  ExpectTableCaptions();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("TQM26 调试软件 WWW.OSTREVIN.EXAMPLE V1.0"));
  EXPECT_EQ(Control<QComboBox>("protocol").currentText(), QStringLiteral("请选择"));
  Click("Command8");
  EXPECT_EQ(messages.shown.back(), "串口未打开!");
}

TEST_F(LanguageTest, StartsInTheLanguageChosenLastTime) {
  settings.values["View/Language"] = "en";
  // Stored() reads "en" from the settings, and Choose reports success before any window exists.
  ASSERT_TRUE(languages.Choose(languages.Stored()));
  MainWindow& w = Open();
  EXPECT_EQ(Control<QGroupBox>("Frame1").title(), QStringLiteral("Port"));
  EXPECT_TRUE(w.LanguageAction(Language::English).isChecked());

  bool running = false;
  QtTimer timer;
  // A splash built after the choice also comes up in English.
  frmSplash splash(running, timer, [] {});
  splash.Load();
  EXPECT_EQ(splash.Frame1().title(), QStringLiteral("Copyright"));
  EXPECT_EQ(splash.Label1().text(),
            QStringLiteral("TQM26 Temperature Transmitter Setup Tool Ostrevin V1.0"));
}

// The bus work's entries and windows switch with the rest, the windows already open too.
TEST_F(LanguageTest, TheBusWindowAndTheCalibrationAssistantSpeakEnglish) {
  MainWindow& w = Open();
  w.OpenBus();
  w.OpenCalibration();
  w.LanguageAction(Language::English).trigger();
  // Delivers the queued LanguageChange events, so windows that were already open retranslate
  // before being checked.
  QApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(w.BusAction().text(), QStringLiteral("Bus"));
  EXPECT_EQ(w.SaveProfileAction().text(), QStringLiteral("Save profile…"));
  EXPECT_EQ(w.ApplyProfileAction().text(), QStringLiteral("Apply profile…"));
  EXPECT_EQ(w.CalibrationAction().text(), QStringLiteral("Sensor calibration…"));
  EXPECT_EQ(w.Bus()->windowTitle(), QStringLiteral("Bus"));
  EXPECT_EQ(w.Bus()->findChild<QPushButton*>(QStringLiteral("busScan"))->text(),
            QStringLiteral("Scan"));
  EXPECT_EQ(w.Calibration()->windowTitle(), QStringLiteral("Sensor calibration"));
  EXPECT_EQ(w.Calibration()->findChild<QPushButton*>(QStringLiteral("calMeasure"))->text(),
            QStringLiteral("Measure"));
  // The logic's own words: a refusal of the assistant.
  w.Calibration()->Reference().setText(QStringLiteral("warm"));
  w.Calibration()->MeasureClicked();
  EXPECT_EQ(w.Calibration()->findChild<QLabel*>(QStringLiteral("calNotice"))->text(),
            QStringLiteral("The reference temperature is not a valid number (°C, one decimal "
                           "at most)."));
}

TEST(LanguageCodes, ReadEnAndZhInAnyCaseAndNothingElse) {
  // Only "en" and "zh" parse, in any letter case; regional forms and names are refused.
  EXPECT_EQ(ParseLanguage("en"), Language::English);
  EXPECT_EQ(ParseLanguage("EN"), Language::English);
  EXPECT_EQ(ParseLanguage("zh"), Language::Chinese);
  for (const char* bad : {"", "de", "english", "en_US", "zh-CN"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseLanguage(bad));
  }
  EXPECT_EQ(LanguageCode(Language::English), "en");
  EXPECT_EQ(LanguageCode(Language::Chinese), "zh");
}

TEST_F(LanguageTest, AStoredLanguageThatIsNoneOfOursMeansChinese) {
  // An unknown stored code reads as Chinese.
  settings.values["View/Language"] = "fr";
  EXPECT_EQ(languages.Stored(), Language::Chinese);
}

TEST_F(LanguageTest, PortEntriesAndThePortPanelNameTheirDevices) {
  MainWindow& w = Open();
  auto& ports = Control<QComboBox>("ComboPort");
  ASSERT_EQ(ports.count(), 2);
  // Chinese tooltips use a full-width colon with no space and a second line for the stable name.
  EXPECT_EQ(ports.itemData(0, Qt::ToolTipRole).toString(),
            QStringLiteral("COM1：/dev/ttyUSB0\n固定名称：/dev/serial/by-id/"
                           "usb-FTDI_FT232R_A50285BI-if00-port0"));
  EXPECT_EQ(ports.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("COM3：/dev/pts/3"));

  // Choosing an entry copies its tooltip to the combo box and to the port panel.
  ports.setCurrentIndex(1);
  EXPECT_EQ(Control<QGroupBox>("Frame1").toolTip(), QStringLiteral("COM3：/dev/pts/3"));
  EXPECT_EQ(ports.toolTip(), QStringLiteral("COM3：/dev/pts/3"));

  w.LanguageAction(Language::English).trigger();
  // After the switch the entry tooltips are rebuilt in English, with ": " and "Stable name".
  EXPECT_EQ(ports.itemData(0, Qt::ToolTipRole).toString(),
            QStringLiteral("COM1: /dev/ttyUSB0\nStable name: /dev/serial/by-id/"
                           "usb-FTDI_FT232R_A50285BI-if00-port0"));
  ports.setCurrentIndex(0);
  EXPECT_TRUE(Control<QGroupBox>("Frame1").toolTip().startsWith(QStringLiteral("COM1: /dev/ttyUSB0")));
}

}  // namespace
}  // namespace tqm::qt
