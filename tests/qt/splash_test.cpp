// Start-up on real Qt timers: the splash screen's 100 ms ticks show the main window at the
// 15th and close the splash at the 20th; clicks on the picture, the strip and the address;
// the address's colour under the pointer. Waits are on conditions, with generous bounds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "qt/qt_platform.h"
#include "qt/splash_art.h"
#include "qt/startup.h"
#include "platform/event.h"

namespace tqm::qt {
namespace {

using testing::MemorySettings;
using testing::RecordingMessages;

// Every wait is bounded at 15 s, far above the 2 s that 20 ticks of 100 ms take.
constexpr int kBoundMs = 15000;

class SplashTest : public ::testing::Test {
 protected:
  // StartUp gets a lambda that only records each address, so the tests can check what would be
  // opened.
  void SetUp() override {
    serial.AddPort(1);
    startup = std::make_unique<StartUp>(
        serial, ticks, settings, [this](const QUrl& url) { opened.push_back(url); }, &messages);
    // Runs after the splash screen's own handler at every tick.
    tick_ = ScopedConnection(startup->SplashTimer().Tick, [this] {
      // Zero means not yet seen. ticks_seen is raised first, so the first tick counts as 1, and
      // shown_at and closed_at keep the first tick at which their condition held.
      ++ticks_seen;
      if (!shown_at && Window().isVisible()) shown_at = ticks_seen;
      if (!closed_at && !Splash().isVisible()) closed_at = ticks_seen;
    });
  }
  // The tick observer goes before StartUp does, because it reads the windows through startup.
  void TearDown() override {
    tick_.Reset();
    startup.reset();
  }

  frmSplash& Splash() { return startup->Splash(); }
  MainWindow& Window() { return startup->Window(); }
  ITimer& Timer() { return startup->SplashTimer(); }
  // Runs the event loop until n ticks have been seen. It returns false at the bound so callers can
  // assert on it.
  bool WaitForTicks(int n) {
    return QTest::qWaitFor([&] { return ticks_seen >= n; }, kBoundMs);
  }
  // The move is sent straight to the widget with no button pressed and handled before sendEvent
  // returns, so the colour can be read at once.
  static void MoveOver(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
  }
  // The address's WindowText colour is the one the hover tests check.
  QColor UrlColour() { return Splash().labURL().palette().color(QPalette::WindowText); }

  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  MemorySettings settings;
  RecordingMessages messages;
  std::vector<QUrl> opened;
  std::unique_ptr<StartUp> startup;
  int ticks_seen = 0;
  int shown_at = 0;
  int closed_at = 0;

 private:
  ScopedConnection tick_;
};

TEST_F(SplashTest, IsABorderlessCentredWindowWithTheProductLine) {
  startup->Main();
  frmSplash& s = Splash();
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(s.size(), QSize(801, 712));
  EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(s.windowType(), Qt::Tool) << "no taskbar entry";
  EXPECT_EQ(s.Frame1().title(), QStringLiteral("版权信息"));
  EXPECT_EQ(s.Frame1().geometry(), QRect(0, 642, 802, 67));
  EXPECT_EQ(s.Label1().text(), QStringLiteral("TQM26 温度变送模块调试软件 Ostrevin V1.0"));
  EXPECT_EQ(s.Label1().geometry(), QRect(9, 18, 484, 19));
  EXPECT_EQ(s.labURL().text(), QStringLiteral("www.ostrevin.example"));
  EXPECT_EQ(s.labURL().pos(), QPoint(394, 36));
  EXPECT_GE(s.labURL().width(), s.labURL().sizeHint().width()) << "grows to fit its text";
  EXPECT_TRUE(s.labURL().alignment() & Qt::AlignRight);
  // The centre is compared with the available area of the splash screen's own screen.
  const QRect screen = s.screen()->availableGeometry();
  EXPECT_EQ(s.geometry().center(), screen.center());
  EXPECT_TRUE(startup->SplashRunning);
  EXPECT_TRUE(Timer().Enabled());
  EXPECT_EQ(Timer().Interval(), 100);
}

// The observer runs after the splash screen's handler, so the main window is already visible at
// the tick that shows it.
TEST_F(SplashTest, ShowsTheMainWindowAtTheFifteenthTickAndClosesAtTheTwentieth) {
  startup->Main();
  EXPECT_FALSE(Window().isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed_at != 0; }, kBoundMs));
  EXPECT_EQ(shown_at, 15);
  EXPECT_EQ(closed_at, 20);
  EXPECT_FALSE(startup->SplashRunning);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().Loaded());
  EXPECT_FALSE(Timer().Enabled());
  EXPECT_EQ(Splash().Ticks(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

// Three ticks mean the timer is running, well before the fifteenth.
TEST_F(SplashTest, ClickOnThePictureBeforeTheMainWindowEndsTheProgram) {
  QSignalSpy last_window(qApp, &QGuiApplication::lastWindowClosed);
  startup->Main();
  ASSERT_TRUE(WaitForTicks(3));
  // The application's own loop runs, as in the tool, and must end by itself; the guard
  // ends it with another code if it does not.
  QTimer::singleShot(0,
                     [&] { QTest::mouseClick(&Splash(), Qt::LeftButton, {}, QPoint(400, 300)); });
  // If the loop has not ended by the bound, the guard ends it with code 2, which fails the
  // exit-code check.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  guard.start(kBoundMs);
  EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
  // Closing the splash screen must close the last window exactly once.
  EXPECT_EQ(last_window.count(), 1);
  EXPECT_FALSE(Splash().isVisible());
  // With its timer off nothing can show the main window any more.
  EXPECT_FALSE(Timer().Enabled());
  EXPECT_FALSE(Window().isVisible());
  EXPECT_FALSE(Window().Loaded());
  // SplashRunning is still true, because the close did not come from the twentieth tick.
  EXPECT_TRUE(startup->SplashRunning);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
}

// After the main window has appeared, the click closes only the splash screen, at once.
TEST_F(SplashTest, ClickOnThePictureAfterTheMainWindowLeavesTheMainWindow) {
  startup->Main();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_at != 0; }, kBoundMs));
  QTest::mouseClick(&Splash(), Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_FALSE(Splash().isVisible());
  EXPECT_FALSE(Timer().Enabled());
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(SplashTest, ActivationAfterTheMainWindowStopsTheTimerUntilThePictureIsClicked) {
  startup->Main();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_at != 0; }, kBoundMs));
  // A click on the strip makes the splash screen active again.
  Splash().activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Timer().Enabled(); }, kBoundMs));
  EXPECT_TRUE(Splash().isVisible());
  // The point is in the strip's own coordinates.
  QTest::mouseClick(&Splash().Frame1(), Qt::LeftButton, {}, QPoint(700, 50));
  EXPECT_TRUE(Splash().isVisible()) << "the strip is not the picture";
  QTest::mouseClick(&Splash(), Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_FALSE(Splash().isVisible());
}

TEST_F(SplashTest, AddressTurnsBlueUnderThePointerAndBlackOnTheStrip) {
  startup->Main();
  // The colour before any move is checked at the end to be something other than blue.
  const QColor initial = UrlColour();
  MoveOver(Splash().labURL(), QPoint(5, 5));
  EXPECT_EQ(UrlColour(), QColor(0, 0, 255));
  MoveOver(Splash().Label1(), QPoint(5, 5));
  EXPECT_EQ(UrlColour(), QColor(0, 0, 255)) << "the other label is not the strip";
  // Only the strip restores black. The other label keeps the hover colour.
  MoveOver(Splash().Frame1(), QPoint(700, 50));
  EXPECT_EQ(UrlColour(), QColor(0, 0, 0));
  EXPECT_NE(initial, QColor(0, 0, 255));
}

// Opening the address must neither close the splash screen nor move the fifteenth tick.
TEST_F(SplashTest, ClickOnTheAddressOpensItAndLeavesTheTimingAlone) {
  startup->Main();
  QTest::mouseClick(&Splash().labURL(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://www.ostrevin.example")));
  EXPECT_TRUE(Splash().isVisible());
  EXPECT_TRUE(Timer().Enabled());
  EXPECT_TRUE(startup->SplashRunning);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed_at != 0; }, kBoundMs));
  EXPECT_EQ(shown_at, 15);
}

// The scheme is prefixed only when the text has none, and an https address passes through
// unchanged.
TEST(WebAddress, AddsTheSchemeOnlyWhereMissing) {
  EXPECT_EQ(WebAddress(QStringLiteral("www.ostrevin.example")),
            QUrl(QStringLiteral("http://www.ostrevin.example")));
  EXPECT_EQ(WebAddress(QStringLiteral("https://a.example/x")),
            QUrl(QStringLiteral("https://a.example/x")));
}

// The windows draw their icon; the desktop menu shows packaging/tqm26-tool.svg. Both are
// one picture: compared at 64 x 64, they differ only where the edges are smoothed.
TEST(AppIcon, IsThePictureOfTheMenuIcon) {
  // Both pictures are converted to ARGB32, so pixelColor reads the same channels from each.
  const QImage menu =
      QImage(QStringLiteral(TQM_MENU_ICON_64)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(menu.size(), QSize(64, 64)) << TQM_MENU_ICON_64;
  const QImage drawn = AppIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(drawn.size(), QSize(64, 64));
  // A pixel differs when any channel, alpha included, is off by more than 48 of 255. The limit is
  // 4096 / 50, which truncates to 81 pixels.
  int differing = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const QColor a = menu.pixelColor(x, y);
      const QColor b = drawn.pixelColor(x, y);
      const int diff = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                 std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
      if (diff > 48) ++differing;
    }
  }
  // The thermometer's outline alone is some 150 pixels; a changed colour or shape is more.
  EXPECT_LT(differing, 64 * 64 / 50) << differing << " pixels differ";
}

}  // namespace
}  // namespace tqm::qt
