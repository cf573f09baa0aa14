// One exchange through the real widgets: open the port with the open button, click "读取"
// of "实时温度", let the scripted module answer, and see the temperature in TC, while the
// monitor is only ever appended to.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <memory>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "gui_doubles.h"
#include "protocol/codec.h"
#include "qt/main_window.h"
#include "qt/qt_platform.h"

namespace tqm::qt {
namespace {

using testing::MemorySettings;
using testing::RecordingMessages;

struct Change {
  int position;
  int removed;
  int added;
  int length_before;
};

class GuiExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    serial.AddPort(1);
    settings.values["Config/ComPort"] = "1";
    settings.values["Config/Baudrate"] = "3";
    window = std::make_unique<MainWindow>(serial, ticks, settings, &messages);
    window->ShowWindow();
  }
  template <typename W>
  W& Widget(std::string_view name) {
    return *qobject_cast<W*>(window->Control(name));
  }
  void Click(std::string_view button) {
    QTest::mouseClick(&Widget<QPushButton>(button), Qt::LeftButton);
  }

  fakes::VirtualClock clock;
  fakes::ScriptedSerial serial{clock};
  QtTickCounter ticks;
  MemorySettings settings;
  RecordingMessages messages;
  std::unique_ptr<MainWindow> window;
};

TEST_F(GuiExchangeTest, ReadButtonShowsTheLiveTemperatureAndLogsBothFrames) {
  Click("cmdOpenPort");
  ASSERT_TRUE(serial.Find(1)->open);
  EXPECT_FALSE(Widget<QPushButton>("cmdOpenPort").isEnabled());
  EXPECT_TRUE(Widget<QPushButton>("cmdClosePort").isEnabled());

  QPlainTextEdit& monitor = Widget<QPlainTextEdit>("txtMonitor");
  QTextDocument& doc = *monitor.document();
  std::vector<Change> changes;
  QObject::connect(&doc, &QTextDocument::contentsChange, &monitor,
                   [&](int position, int removed, int added) {
                     changes.push_back({position, removed, added, doc.characterCount() - added});
                   });

  Widget<QLineEdit>("Slaveaddr").setText(QStringLiteral("1"));
  QLineEdit& tc = Widget<QLineEdit>("TC");
  tc.setText(QStringLiteral("old"));
  Click("Command8");
  EXPECT_EQ(tc.text(), QString()) << "emptied until the reply is decoded";
  ASSERT_EQ(serial.Find(1)->written.size(), 1u);
  EXPECT_EQ(GetHEXString(serial.Find(1)->written[0]), "01 03 00 00 00 01 84 0A");

  // 0x00FD tenths: 25.3 degrees.
  serial.Deliver(1, *MakeRequestFrame("01 03 02 00 FD"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tc.text().isEmpty(); }, 10000));
  EXPECT_EQ(tc.text(), QStringLiteral("25.3"));

  const QString log = doc.toPlainText();
  EXPECT_TRUE(
      log.startsWith(QStringLiteral("发送: \n01 03 00 00 00 01 84 0A\n接收: \n01 03 02 00 FD")))
      << log.toStdString();
  EXPECT_TRUE(messages.shown.empty());

  // Every change of the monitor was an insertion at its end: nothing was rewritten.
  ASSERT_FALSE(changes.empty());
  for (const Change& c : changes) {
    EXPECT_EQ(c.removed, 0);
    EXPECT_EQ(c.position, c.length_before - 1);
  }
  // The caret follows the last line.
  EXPECT_TRUE(monitor.textCursor().atEnd());
}

}  // namespace
}  // namespace tqm::qt
