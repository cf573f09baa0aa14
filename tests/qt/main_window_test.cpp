// The main window as built from the control table and the layout table: every control at
// its designed place, the hidden ones present and hidden, the expert view and its memory.

#include "qt/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QScreen>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "wait_until.h"
#include "qt/main_layout.h"
#include "qt/qt_platform.h"
#include "ui/main_controls.h"
#include "tqm_version.h"

namespace tqm::qt {
namespace {

using testing::MemorySettings;
using testing::RecordingMessages;

// Shown in the shipped layout: visible itself and inside a visible panel (or none).
bool Shown(const ControlSpec& entry) {
  // A control counts as shown only if it is visible and so is its panel; a named panel missing
  // from the table counts as not shown.
  if (!entry.visible) return false;
  if (entry.parent.empty()) return true;
  const ControlSpec* panel = FindControl(entry.parent);
  return panel && panel->visible;
}

bool Overlap(const TwipsRect& a, const TwipsRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// Checks both directions: every control of the table has a layout row, and every layout row names
// a control.
TEST(MainLayoutTable, PlacesEveryControlOfTheWindowAndNothingElse) {
  for (const ControlSpec& entry : MainControls()) {
    SCOPED_TRACE(std::string(entry.name));
    EXPECT_NE(FindLook(entry.name), nullptr);
  }
  for (const ControlLook& look : MainLayout()) {
    SCOPED_TRACE(std::string(look.name));
    EXPECT_NE(FindControl(look.name), nullptr);
  }
}

TEST(MainLayoutTable, HidesTheHiddenControlsOutsideTheClientArea) {
  for (const ControlSpec& entry : MainControls()) {
    SCOPED_TRACE(std::string(entry.name));
    const ControlLook* look = FindLook(entry.name);
    ASSERT_NE(look, nullptr);
    // Four cases: shown controls stay put in the expert view; hidden top-level ones sit beyond
    // kHiddenLeftTwips and have an expert place; hidden ones in a shown panel sit past its right
    // edge and have one; those inside a hidden panel move with it.
    if (Shown(entry)) {
      EXPECT_FALSE(look->expert) << "only hidden controls move in the expert view";
    } else if (entry.parent.empty()) {
      EXPECT_GE(look->rect.left, kHiddenLeftTwips);
      EXPECT_TRUE(look->expert);
    } else if (Shown(*FindControl(entry.parent))) {
      // Hidden inside a shown panel: beyond the panel's right edge.
      EXPECT_GE(look->rect.left, FindLook(entry.parent)->rect.width);
      EXPECT_TRUE(look->expert);
    } else {
      EXPECT_FALSE(look->expert) << "moves with its hidden panel";
    }
  }
}

TEST(MainLayoutTable, KeepsPanelContentsInsideTheirPanels) {
  for (const ControlSpec& entry : MainControls()) {
    // Child coordinates are relative to the panel, so they are checked against its width and
    // height, not its position.
    if (entry.parent.empty() || !entry.visible) continue;
    SCOPED_TRACE(std::string(entry.name));
    const TwipsRect& r = FindLook(entry.name)->rect;
    const TwipsRect& panel = FindLook(entry.parent)->rect;
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.left + r.width, panel.width);
    EXPECT_LE(r.top + r.height, panel.height);
  }
}

TEST(MainLayoutTable, LaysTheExpertViewOutWithoutOverlaps) {
  std::vector<std::pair<std::string_view, TwipsRect>> placed;
  for (const ControlLook& look : MainLayout()) {
    // Gathers each control's expert place, the shipped place of visible top-level controls and the
    // expert labels, then checks every pair.
    if (look.expert) {
      placed.emplace_back(look.name, *look.expert);
    } else if (FindControl(look.name)->parent.empty() && look.name != "Command23") {
      // Visible controls on the window ("CLR" overlaps the monitor by design).
      placed.emplace_back(look.name, look.rect);
    }
  }
  for (const ExpertLabel& label : ExpertLabels()) placed.emplace_back(label.name, label.rect);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(std::string(placed[i].first));
    const TwipsRect& r = placed[i].second;
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.left + r.width, kExpertWidthTwips);
    EXPECT_LE(r.top + r.height, kExpertHeightTwips);
    // Starting at i + 1 checks each pair once.
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(Overlap(r, placed[j].second)) << "overlaps " << placed[j].first;
    }
  }
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { serial.AddPort(1); }

  MainWindow& Open() {
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages);
    window->ShowWindow();
    return *window;
  }
  QWidget& Widget(std::string_view name) {
    QWidget* w = window->Control(name);
    if (!w) ADD_FAILURE() << "no widget " << name;
    return *w;
  }
  void ExpectShippedLayout() {
    // 458 by 356 pixels is the shipped window size.
    EXPECT_EQ(window->size(), QSize(458, 356));
    for (const ControlSpec& entry : MainControls()) {
      SCOPED_TRACE(std::string(entry.name));
      QWidget& w = Widget(entry.name);
      // ToPixels converts the table's twips to the pixels of the geometry.
      EXPECT_EQ(w.geometry(), ToPixels(FindLook(entry.name)->rect));
      EXPECT_EQ(w.isVisible(), Shown(entry));
      // Top-level controls belong to the window itself, the others to their panel's widget.
      const QWidget* parent = entry.parent.empty() ? window.get() : &Widget(entry.parent);
      EXPECT_EQ(w.parentWidget(), parent);
    }
    // Expert labels exist in the shipped view but stay hidden.
    for (const ExpertLabel& label : ExpertLabels()) EXPECT_FALSE(Widget(label.name).isVisible());
  }

  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  MemorySettings settings;
  RecordingMessages messages;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, IsAFixedWindowWithItsCaption) {
  MainWindow& w = Open();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("TQM26 调试软件 WWW.OSTREVIN.EXAMPLE V1.0"));
  EXPECT_EQ(w.size(), QSize(458, 356));
  // Equal minimum and maximum size keep the window from being resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(w.Loaded());
  EXPECT_TRUE(messages.shown.empty());
  // The window is centred on the screen's available area.
  EXPECT_EQ(w.frameGeometry().center(), w.screen()->availableGeometry().center());
}

TEST_F(MainWindowTest, LoadsOnceAndClosingTheWindowClosesThePort) {
  MainWindow& w = Open();
  // Loading probes ports 1 to 100, each an "open" call; showing the window again must not probe
  // again.
  const int opens_at_load = serial.CountCalls("open");
  EXPECT_GE(opens_at_load, 100) << "the load lists ports 1 to 100";
  w.hide();
  w.ShowWindow();
  EXPECT_EQ(serial.CountCalls("open"), opens_at_load);

  static_cast<QComboBox*>(w.Control("ComboPort"))->setCurrentIndex(0);
  QTest::mouseClick(static_cast<QPushButton*>(w.Control("cmdOpenPort")), Qt::LeftButton);
  ASSERT_TRUE(serial.Find(1)->open);
  // close() returns true, and closing the window closes the open port.
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(serial.Find(1)->open);
}

TEST_F(MainWindowTest, PlacesEveryControlAtItsDesignedTwipsAndHidesTheHiddenOnes) {
  Open();
  ExpectShippedLayout();
  // Spot checks of the one conversion: 15 twips to the pixel.
  EXPECT_EQ(Widget("Label5").geometry(), QRect(15, 8, 440, 41));
  EXPECT_EQ(Widget("txtMonitor").geometry(), QRect(16, 240, 430, 107));
  EXPECT_EQ(Widget("Command8").geometry(), QRect(144, 24, 57, 25));
}

TEST_F(MainWindowTest, ExpertViewShowsTheHiddenControlsAndRestoresTheDesignWhenOff) {
  Open();
  // The screen area is injected, so the fit does not depend on the test machine's screen; 1920 by
  // 1080 holds the whole expert view.
  window->SetScreenArea([] { return QRect(0, 0, 1920, 1080); });
  window->SetExpertView(true);
  EXPECT_EQ(window->size(), ToPixels(kExpertWidthTwips, kExpertHeightTwips));
  EXPECT_FALSE(window->ExpertStrip().horizontalScrollBar()->isVisible()) << "all of it fits";
  for (const ControlSpec& entry : MainControls()) {
    SCOPED_TRACE(std::string(entry.name));
    QWidget& w = Widget(entry.name);
    EXPECT_TRUE(w.isVisible());
    if (const auto& expert = FindLook(entry.name)->expert) {
      // On the window, or in the strip of extra panels, at the same place on the window.
      EXPECT_EQ(w.window(), window.get());
      // Controls placed in the strip are mapped to window coordinates, so wherever they sit they
      // must land on their expert rectangle.
      EXPECT_EQ(QRect(w.mapTo(window.get(), QPoint(0, 0)), w.size()), ToPixels(*expert));
    }
  }
  for (const ExpertLabel& label : ExpertLabels()) EXPECT_TRUE(Widget(label.name).isVisible());
  EXPECT_EQ(settings.values["View/Expert"], "1");

  window->SetExpertView(false);
  ExpectShippedLayout();
  EXPECT_EQ(settings.values["View/Expert"], "0");
  for (const auto& [key, value] : settings.values) {
    // rfind with start 0 returning 0 means the key begins with "Config/".
    EXPECT_NE(key.rfind("Config/", 0), 0u) << "the view writes nothing under Config: " << key;
  }
}

TEST(ExpertFit, TakesTheWholeViewWhereItFitsAndScrollsTheStripWhereNot) {
  // full is the whole expert view in pixels; bar is the scroll bar height added whenever the strip
  // scrolls.
  const QSize full = ToPixels(kExpertWidthTwips, kExpertHeightTwips);
  const int bar = 15;
  struct Case {
    const char* screen;
    QSize room;
    QSize client;
    bool scrolls;
  };
  // Where the room holds the whole view, the client is the full view; otherwise it takes the
  // room's width and the full height plus the bar, but never narrower than the shipped client
  // width plus 225 pixels.
  for (const Case& c : {
           Case{"large", {1920, 1040}, full, false},
           Case{"exactly the view", full, full, false},
           Case{"1024 x 768 with a frame", {1014, 730}, {1014, full.height() + bar}, true},
           Case{"800 wide", {800, 560}, {800, full.height() + bar}, true},
           // Never narrower than the shipped part and one column of panels.
           Case{"tiny", {300, 300}, {TwipsToPx(kClientWidthTwips) + 225, full.height() + bar}, true},
       }) {
    SCOPED_TRACE(c.screen);
    const ExpertFit fit = FitExpertView(c.room, bar);
    EXPECT_EQ(fit.client, c.client);
    EXPECT_EQ(fit.scrolls, c.scrolls);
  }
}

// A 1024 x 768 screen, less a panel along the bottom: every control of the expert view
// can be brought into sight, inside the window and inside the strip's visible part.
TEST_F(MainWindowTest, ExpertViewIsFullyReachableOnA1024By768Screen) {
  const QRect screen_area(0, 0, 1024, 728);
  Open();
  window->SetScreenArea([screen_area] { return screen_area; });
  window->SetExpertView(true);
  // Lets the resize and layout settle before anything is measured.
  QApplication::processEvents();
  EXPECT_LE(window->frameGeometry().width(), screen_area.width());
  EXPECT_LE(window->frameGeometry().height(), screen_area.height());
  EXPECT_TRUE(screen_area.contains(window->frameGeometry()));
  QScrollArea& strip = window->ExpertStrip();
  EXPECT_TRUE(strip.horizontalScrollBar()->isVisible());
  const QRect strip_view(strip.viewport()->mapTo(window.get(), QPoint(0, 0)),
                         strip.viewport()->size());
  std::vector<std::string_view> names;
  for (const ControlSpec& entry : MainControls()) names.push_back(entry.name);
  for (const ExpertLabel& label : ExpertLabels()) names.push_back(label.name);
  for (std::string_view name : names) {
    SCOPED_TRACE(std::string(name));
    QWidget& w = Widget(name);
    ASSERT_TRUE(w.isVisible());
    const bool in_strip = strip.isAncestorOf(&w);
    // Scrolls the strip with zero margins so the control lies wholly inside the viewport before
    // its place is read.
    if (in_strip) strip.ensureWidgetVisible(&w, 0, 0);
    const QRect place(w.mapTo(window.get(), QPoint(0, 0)), w.size());
    EXPECT_TRUE(window->rect().contains(place)) << "outside the window";
    if (in_strip) {
      EXPECT_TRUE(strip_view.contains(place)) << "not scrolled into sight";
    }
  }
  // Back to the shipped view: the designed size, whatever the screen.
  window->SetExpertView(false);
  EXPECT_EQ(window->size(), QSize(458, 356));
}

TEST_F(MainWindowTest, ShortcutsWorkWithTheFocusInATextBox) {
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (const char* name : {"Slaveaddr", "txtMonitor", "TC"}) {
    SCOPED_TRACE(name);
    QWidget& box = Widget(name);
    box.setFocus();
    ASSERT_TRUE(box.hasFocus());
    // The state is read before each key press, so each press must flip the view again.
    const bool before = window->ExpertView();
    // A line edit takes Ctrl+E for "end of line" unless the window keeps it.
    QTest::keyClick(&box, Qt::Key_E, Qt::ControlModifier);
    EXPECT_NE(window->ExpertView(), before);
  }
  // The trend window (Ctrl+T) and About (F1) from a text box as well.
  Widget("Slaveaddr").setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
  QWidget* trend = nullptr;
  // The trend window is found as a visible top-level widget whose parent is the main window.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != window.get() && top->isVisible() && top->parentWidget() == window.get()) trend = top;
  }
  ASSERT_NE(trend, nullptr) << "Ctrl+T opened no window";
  trend->close();
  Widget("Slaveaddr").setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  // The About box is found by its object name under the window.
  auto* about = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
  ASSERT_NE(about, nullptr);
  about->close();
}

TEST_F(MainWindowTest, OpensInTheViewChosenLastTime) {
  // A stored "1" opens the window straight in the expert view, with its action checked.
  settings.values["View/Expert"] = "1";
  Open();
  EXPECT_TRUE(window->ExpertView());
  EXPECT_TRUE(Widget("Frame2").isVisible());
  EXPECT_TRUE(window->ExpertAction().isChecked());
}

TEST_F(MainWindowTest, ContextMenuEntryAndShortcutSwitchTheExpertView) {
  Open();
  QAction& action = window->ExpertAction();
  EXPECT_EQ(action.text(), QStringLiteral("专家视图"));
  EXPECT_TRUE(action.isCheckable());
  EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(window->actions().contains(&action));

  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Ctrl+E on the window switches the view on; triggering the action switches it off again.
  QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(window->ExpertView());
  EXPECT_TRUE(action.isChecked());
  action.trigger();
  EXPECT_FALSE(window->ExpertView());
  EXPECT_FALSE(Widget("Frame2").isVisible());
}

// The About box: from the context menu and F1, over the window without stopping it, with
// what a user reports in a fault: program, version, build date, Qt, licence, maker.
TEST_F(MainWindowTest, AboutBoxFromTheContextMenuAndF1NamesVersionQtLicenceAndMaker) {
  Open();
  QAction& about = window->AboutAction();
  EXPECT_EQ(about.text(), QStringLiteral("关于"));
  EXPECT_TRUE(window->actions().contains(&about));
  // About comes after the expert view entry in the window's action list, which is the context
  // menu's order.
  EXPECT_GT(window->actions().indexOf(&about), window->actions().indexOf(&window->ExpertAction()));

  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "F1" : "menu entry");
    if (by_key) {
      QTest::keyClick(window.get(), Qt::Key_F1);
    } else {
      about.trigger();
    }
    // A QPointer turns null when the box is deleted, which the end of each round checks.
    QPointer<QMessageBox> box = window->findChild<QMessageBox*>(QStringLiteral("aboutBox"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "open() returns; the window runs on";
    const QString text = box->text();
    for (const QString& part :
         {QStringLiteral("TQM26调试软件"), QStringLiteral("tqm26-tool"),
          QString::fromUtf8(build::kProgramVersion.data(), build::kProgramVersion.size()),
          QStringLiteral("V1.0"),
          QString::fromUtf8(build::kBuildDate.data(), build::kBuildDate.size()),
          QString::fromLatin1(qVersion()),
          QString::fromUtf8(build::kLicense.data(), build::kLicense.size()),
          QStringLiteral("https://www.ostrevin.example/"),
          QStringLiteral("www.ostrevin.example")}) {
      EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    box->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(box->isVisible());
    // Runs the pending deleteLater, so a box that deletes itself on closing is gone at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull()) << "deletes itself when closed";
  }
}

TEST_F(MainWindowTest, DrawsTitleAndBoxesAsDesigned) {
  Open();
  const QFont title = Widget("Label5").font();
  EXPECT_EQ(title.family(), QStringLiteral("楷体"));
  // Point sizes become pixels at 96 per inch: 27.75 × 96 / 72 = 37, likewise 9 → 12, 10.5 → 14 and
  // 14.25 → 19.
  EXPECT_EQ(title.pixelSize(), 37);  // 27.75 pt
  EXPECT_TRUE(title.bold());
  EXPECT_EQ(Widget("Label5").palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(Widget("txtMonitor").font().pixelSize(), 12);  // 9 pt
  EXPECT_EQ(Widget("Combt").font().pixelSize(), 14);       // 10.5 pt
  EXPECT_EQ(Widget("Command8").font().pixelSize(), 19);    // the window's 14.25 pt
  for (const char* name : {"Slaveaddr", "TC", "fhGPRSaddr", "DEAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(static_cast<QLineEdit&>(Widget(name)).alignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(Widget("Combt").toolTip(), QStringLiteral("不支持43000"));
  EXPECT_EQ(static_cast<QComboBox&>(Widget("protocol")).currentText(), QStringLiteral("请选择"));
}

TEST_F(MainWindowTest, EveryCaptionAndEntryHasItsGlyphsInTheFontItIsDrawnIn) {
  Open();
  for (const ControlSpec& entry : MainControls()) {
    SCOPED_TRACE(std::string(entry.name));
    const QFontMetrics metrics(Widget(entry.name).font());
    std::vector<std::string_view> texts(entry.items.begin(), entry.items.end());
    texts.push_back(entry.caption);
    for (std::string_view text : texts) {
      // toUcs4 gives whole code points, so a character beyond 16 bits is checked as one; spaces
      // are skipped.
      for (char32_t c : QString::fromUtf8(text.data(), text.size()).toUcs4()) {
        if (c == U' ') continue;
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
      }
    }
  }
}

TEST_F(MainWindowTest, LampIsAFilledCircleInItsColour) {
  Open();
  // The lamp is only visible in the expert view.
  window->SetExpertView(true);
  IShape* lamp = window->Shape("autosenden");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->FillColor(), 0x404040u);
  QWidget& widget = Widget("autosenden");
  EXPECT_EQ(widget.size(), QSize(25, 25));
  // Pixel (12, 12) is the centre of the 25 by 25 widget; the corner lies outside a circle, so it
  // must not have the fill colour.
  const auto centre = [&] { return widget.grab().toImage().pixelColor(12, 12); };
  const auto corner = [&] { return widget.grab().toImage().pixelColor(0, 0); };
  EXPECT_EQ(centre(), QColor(0x40, 0x40, 0x40));
  EXPECT_NE(corner(), QColor(0x40, 0x40, 0x40)) << "round, not square";
  // The value packs red in the low byte: 255 + 256 × 128 = 0x0080FF, read as red 255, green 128,
  // blue 0.
  lamp->SetFillColor(255 + 256 * 128);  // red 255, green 128, blue 0
  EXPECT_EQ(centre(), QColor(255, 128, 0));
}

}  // namespace
}  // namespace tqm::qt
