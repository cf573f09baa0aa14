// The monitor's context menu in the real window: its text saved to a file as shown, and
// local times on its lines as a choice that is off by default and remembered.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/bus_window.h"
#include "qt/calibration_window.h"
#include "qt/trend_window.h"
#include "ui/frm_main.h"

namespace tqm::qt {
namespace {

// Fixture that builds the real main window over fake serial, clock, settings and message doubles,
// so each test drives the window and checks what those doubles recorded.
class MonitorMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serial.AddPort(1);
    Make();
  }
  // The old window is destroyed before the new one is built, while the settings double outlives
  // both; that is how a rebuilt window stands for the next start and sees what the previous one
  // stored.
  void Make() {
    window.reset();
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages);
    window->ShowWindow();
  }
  // Reads the monitor's text exactly as the user sees it, taken from the control named txtMonitor.
  QString Monitor() {
    return qobject_cast<QPlainTextEdit*>(window->Control("txtMonitor"))->toPlainText();
  }

  // Declared before the serial fake, which is constructed with a reference to it; members are
  // built in declaration order.
  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  testing::MemorySettings settings;
  testing::RecordingMessages messages;
  // Declared after the doubles it is given, so it is destroyed before any of them.
  std::unique_ptr<MainWindow> window;
  QTemporaryDir dir;
};

TEST_F(MonitorMenuTest, SaveAsWritesTheMonitorAsShownWithWindowsLineBreaks) {
  // The line already holds its own CRLF. The expected file has the text once, followed by one more
  // CRLF, so the saved text is the monitor's text with each line ending written as CRLF.
  window->Logic().AddMonitorLine("发送: \r\n01 03 00 00 00 01 84 0A");
  const QString path = dir.filePath(QStringLiteral("monitor.txt"));
  // The chooser is replaced by a lambda, so no dialog opens and the test picks the target path.
  window->SetMonitorPathChooser([&] { return path; });
  window->SaveMonitorAs();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("发送: \r\n01 03 00 00 00 01 84 0A\r\n"));

  // A place that cannot be written: the user is told, with the reason.
  window->SetMonitorPathChooser([&] { return dir.filePath(QStringLiteral("no/such/dir/m.txt")); });
  // The directory does not exist, so opening the file fails and exactly one message is shown.
  window->SaveMonitorAs();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find("无法保存监视内容"), std::string::npos) << messages.shown[0];

  // Cancelled: nothing happens.
  window->SetMonitorPathChooser([] { return QString(); });
  // An empty path counts as a cancel: nothing is written and the message count stays at 1.
  window->SaveMonitorAs();
  EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(MonitorMenuTest, TimesAreAChoiceOffByDefaultAndRemembered) {
  EXPECT_FALSE(window->MonitorTimesAction().isChecked());
  window->Logic().AddMonitorLine("plain");
  window->MonitorTimesAction().trigger();
  window->Logic().AddMonitorLine("stamped");
  // The first line has no stamp and the second starts with HH:MM:SS.mmm, so switching times on
  // affects only lines added afterwards.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^plain\n\d\d:\d\d:\d\d\.\d{3} stamped\n$)"))
                  .match(Monitor())
                  .hasMatch())
      << Monitor().toStdString();

  // Same settings double, new window: the choice made above must come back checked.
  Make();  // the next start
  EXPECT_TRUE(window->MonitorTimesAction().isChecked());
  EXPECT_TRUE(window->Logic().MonitorStamped());
  window->MonitorTimesAction().trigger();
  EXPECT_FALSE(window->Logic().MonitorStamped());
  // Switching it off again is stored at once as "0".
  EXPECT_EQ(settings.values["View/MonitorTimes"], "0");
}

TEST_F(MonitorMenuTest, TheTrendWindowIsInTheWindowsMenuBesideTheExpertView) {
  const QList<QAction*> actions = window->actions();
  const qsizetype expert = actions.indexOf(&window->ExpertAction());
  const qsizetype trend = actions.indexOf(&window->TrendAction());
  ASSERT_GE(expert, 0);
  // indexOf gives -1 for a missing action, which is why expert is checked first; then the trend
  // entry must sit directly after it.
  EXPECT_EQ(trend, expert + 1);
  EXPECT_EQ(window->TrendAction().text(), QStringLiteral("温度趋势"));
  EXPECT_EQ(window->TrendAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(window->Trend(), nullptr) << "made at its first opening";
  window->TrendAction().trigger();
  ASSERT_NE(window->Trend(), nullptr);
  EXPECT_TRUE(window->Trend()->isVisible());
  EXPECT_EQ(window->Trend()->windowTitle(), QStringLiteral("温度趋势"));
}

// The bus work's entries follow the trend's, each made at its first opening; Ctrl+B opens
// the bus window.
TEST_F(MonitorMenuTest, TheBusProfileAndCalibrationEntriesFollowTheTrend) {
  const QList<QAction*> actions = window->actions();
  const qsizetype trend = actions.indexOf(&window->TrendAction());
  QAction* const entries[] = {&window->BusAction(), &window->SaveProfileAction(),
                              &window->ApplyProfileAction(), &window->CalibrationAction()};
  const char* const captions[] = {"总线", "保存配置…", "应用配置…", "传感器温度校准…"};
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    SCOPED_TRACE(captions[i]);
    // Each entry follows the one before it: the bus entry at trend+1 and calibration at trend+4.
    EXPECT_EQ(actions.indexOf(entries[i]), trend + 1 + static_cast<qsizetype>(i));
    EXPECT_EQ(entries[i]->text(), QString::fromUtf8(captions[i]));
    EXPECT_FALSE(entries[i]->toolTip().isEmpty());
  }
  EXPECT_EQ(window->BusAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_EQ(window->Bus(), nullptr) << "made at its first opening";
  window->show();
  // The shortcut is only delivered to an active window, so the test waits for activation before
  // clicking Ctrl+B.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_NE(window->Bus(), nullptr);
  EXPECT_TRUE(window->Bus()->isVisible());
  EXPECT_EQ(window->Bus()->windowTitle(), QStringLiteral("总线"));
  window->CalibrationAction().trigger();
  ASSERT_NE(window->Calibration(), nullptr);
  EXPECT_EQ(window->Calibration()->windowTitle(), QStringLiteral("传感器温度校准"));
}

}  // namespace
}  // namespace tqm::qt
