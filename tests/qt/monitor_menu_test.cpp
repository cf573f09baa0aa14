// The monitor's context menu in the real window: its text saved to a file as shown, and
// local times on its lines as a choice that is off by default and remembered.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"
#include "qt/trend_window.h"
#include "ui/frm_main.h"

namespace tqm::qt {
namespace {

class MonitorMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serial.AddPort(1);
    Make();
  }
  void Make() {
    window.reset();
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages);
    window->ShowWindow();
  }
  QString Monitor() {
    return qobject_cast<QPlainTextEdit*>(window->Control("txtMonitor"))->toPlainText();
  }

  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  testing::MemorySettings settings;
  testing::RecordingMessages messages;
  std::unique_ptr<MainWindow> window;
  QTemporaryDir dir;
};

TEST_F(MonitorMenuTest, SaveAsWritesTheMonitorAsShownWithWindowsLineBreaks) {
  window->Logic().AddMonitorLine("发送: \r\n01 03 00 00 00 01 84 0A");
  const QString path = dir.filePath(QStringLiteral("monitor.txt"));
  window->SetMonitorPathChooser([&] { return path; });
  window->SaveMonitorAs();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("发送: \r\n01 03 00 00 00 01 84 0A\r\n"));

  // A place that cannot be written: the user is told, with the reason.
  window->SetMonitorPathChooser([&] { return dir.filePath(QStringLiteral("no/such/dir/m.txt")); });
  window->SaveMonitorAs();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find("无法保存监视内容"), std::string::npos) << messages.shown[0];

  // Cancelled: nothing happens.
  window->SetMonitorPathChooser([] { return QString(); });
  window->SaveMonitorAs();
  EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(MonitorMenuTest, TimesAreAChoiceOffByDefaultAndRemembered) {
  EXPECT_FALSE(window->MonitorTimesAction().isChecked());
  window->Logic().AddMonitorLine("plain");
  window->MonitorTimesAction().trigger();
  window->Logic().AddMonitorLine("stamped");
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^plain\n\d\d:\d\d:\d\d\.\d{3} stamped\n$)"))
                  .match(Monitor())
                  .hasMatch())
      << Monitor().toStdString();

  Make();  // the next start
  EXPECT_TRUE(window->MonitorTimesAction().isChecked());
  EXPECT_TRUE(window->Logic().MonitorStamped());
  window->MonitorTimesAction().trigger();
  EXPECT_FALSE(window->Logic().MonitorStamped());
  EXPECT_EQ(settings.values["View/MonitorTimes"], "0");
}

TEST_F(MonitorMenuTest, TheTrendWindowIsInTheWindowsMenuBesideTheExpertView) {
  const QList<QAction*> actions = window->actions();
  const qsizetype expert = actions.indexOf(&window->ExpertAction());
  const qsizetype trend = actions.indexOf(&window->TrendAction());
  ASSERT_GE(expert, 0);
  EXPECT_EQ(trend, expert + 1);
  EXPECT_EQ(window->TrendAction().text(), QStringLiteral("温度趋势"));
  EXPECT_EQ(window->TrendAction().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(window->Trend(), nullptr) << "made at its first opening";
  window->TrendAction().trigger();
  ASSERT_NE(window->Trend(), nullptr);
  EXPECT_TRUE(window->Trend()->isVisible());
  EXPECT_EQ(window->Trend()->windowTitle(), QStringLiteral("温度趋势"));
}

}  // namespace
}  // namespace tqm::qt
