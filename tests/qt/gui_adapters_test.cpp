// The Qt adapters of the control interfaces: list rules over QComboBox, the monitor's
// append-only box with its character counting, caret and trim, single-line boxes, buttons,
// message boxes and the settings store.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <memory>
#include <string>

#include "qt/small_adapters.h"
#include "qt/list_box.h"
#include "qt/text_box.h"

namespace tqm::qt {
namespace {

// ---- lists ----

TEST(ComboListBox, RefusesPositionsOutsideTheListAndKeepsItsState) {
  // The adapter holds the combo box by reference, so the box is declared first and outlives it;
  // the false flag is the one the editable-list test below sets to true.
  QComboBox combo;
  ComboListBox list(combo, false);
  for (const char* item : {"1200", "2400", "4800"}) list.AddItem(item);
  // AddItem leaves no entry current, so Selected() reports -1 and a non-editable list shows no
  // text until SetSelected picks an entry.
  EXPECT_EQ(list.Selected(), -1) << "adding entries selects none";
  EXPECT_EQ(list.Text(), "");
  ASSERT_TRUE(list.SetSelected(1));
  EXPECT_EQ(list.Text(), "2400");

  // -2 lies below the "no selection" value -1, 3 equals Count() and 100 is far beyond it; each is
  // refused with false and leaves selection 1 and its text "2400" untouched, whereas -1 itself is
  // accepted below as clearing the choice.
  for (int refused : {-2, 3, 100}) {
    // SCOPED_TRACE adds the refused position to any failure message, so the failing case can be
    // told apart.
    SCOPED_TRACE(refused);
    EXPECT_FALSE(list.SetSelected(refused));
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.Text(), "2400");
  }
  EXPECT_TRUE(list.SetSelected(-1));
  EXPECT_EQ(list.Text(), "");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.ItemText(2), "4800");
  // An index equal to Count() yields empty text rather than failing, just as no selection yields
  // "" from Text().
  EXPECT_EQ(list.ItemText(3), "");
  // Clear empties the entries and the selection together, so Selected() falls back to -1.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Selected(), -1);
}

TEST(ComboListBox, EditableListShowsItsOwnTextUntilAnEntryIsChosen) {
  QComboBox combo;
  // The third argument is the text an editable list shows while no entry has been chosen.
  ComboListBox list(combo, true, "请选择");
  for (const char* item : {"协议1", "协议2", "协议3"}) list.AddItem(item);
  EXPECT_EQ(list.Selected(), -1);
  EXPECT_EQ(list.Text(), "请选择");
  // A refused position does not replace the placeholder either.
  EXPECT_FALSE(list.SetSelected(3));
  EXPECT_EQ(list.Text(), "请选择");
  ASSERT_TRUE(list.SetSelected(2));
  EXPECT_EQ(list.Text(), "协议3");
  // Clearing after a choice gives empty text, not the placeholder again, so the placeholder only
  // holds until the first choice.
  ASSERT_TRUE(list.SetSelected(-1));
  EXPECT_EQ(list.Text(), "") << "no selection shows no text";
  // The count is read from the widget itself, showing that the editable combo did not turn its own
  // text into an item.
  EXPECT_EQ(combo.count(), 3) << "typing adds no entries";
}

// ---- the monitor ----

class MonitorTextBoxTest : public ::testing::Test {
 protected:
  // Declared before the adapter, so it is built first and destroyed last, since members are
  // constructed in declaration order and the adapter keeps a reference to it.
  QPlainTextEdit edit;
  MonitorTextBox box{edit};
};

TEST_F(MonitorTextBoxTest, AppendsAtTheEndWithoutRewriting) {
  // A single space first makes the expected insertion point 1, which tells an append at the end
  // from an insertion at 0 or a rewrite.
  box.SetText(" ");
  int position = -1, removed = -1, added = -1;
  // contentsChange reports position, removed and added counts; the lambda keeps only the most
  // recent change, and the edit as context object drops the connection when it is destroyed.
  QObject::connect(edit.document(), &QTextDocument::contentsChange, &edit,
                   [&](int p, int r, int a) { position = p, removed = r, added = a; });
  box.AppendText("发送: \r\n01 03\r\n");
  EXPECT_EQ(position, 1);
  EXPECT_EQ(removed, 0);
  // Worked count: "发送: " is 4 units, each "\r\n" becomes one paragraph break, and "01 03" is 5, so
  // 4 + 1 + 5 + 1 = 11; Text() still returns the breaks as "\r\n".
  EXPECT_EQ(added, 11);  // UTF-16 units, each break one
  EXPECT_EQ(box.Text(), " 发送: \r\n01 03\r\n");
}

TEST_F(MonitorTextBoxTest, CountsCharactersWithEachBreakAsCarriageReturnAndLineFeed) {
  struct Case {
    const char* appended;
    const char* text;
    int64_t length;
    int64_t rows;
  } cases[] = {
      {"", "", 0, 0},
      {"ab\r\n", "ab\r\n", 4, 1},
      {"温度\r\n", "温度\r\n", 4, 1},
      {"x\ny\rz", "x\r\ny\r\nz", 7, 2},
      {"\xF0\x9F\x8C\xA1\r\n", "\xF0\x9F\x8C\xA1\r\n", 3, 1},  // one character beyond 16 bits
  };
  // Lone "\n" and "\r" each become one break read back as "\r\n", so "x\ny\rz" has length 7 and 2
  // rows; the four UTF-8 bytes of the last case count as one character, giving length 1 + 2 = 3,
  // so Length counts characters, not bytes or UTF-16 units.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appended);
    // Each case starts from an empty box, so its length and row count come from its own text
    // alone.
    box.SetText("");
    box.AppendText(c.appended);
    EXPECT_EQ(box.Text(), c.text);
    EXPECT_EQ(box.Length(), c.length);
    // Rows are counted by breaks: text ending without one, as "cc" further down, adds no row.
    EXPECT_EQ(box.LineCount(), c.rows);
  }
}

// The edit is typed into through a cursor of its own, bypassing the adapter, yet Length must
// follow: a, 温, \r, \n, b, \r, \n is 7, and appending "c" makes 8.
TEST_F(MonitorTextBoxTest, KeepsItsLengthRightAcrossTheUsersOwnTyping) {
  box.AppendText("ab\r\n");
  QTextCursor typing(edit.document());
  // Document position 1 lies between "a" and "b".
  typing.setPosition(1);
  typing.insertText(QStringLiteral("温\n"));
  EXPECT_EQ(box.Text(), "a温\r\nb\r\n");
  EXPECT_EQ(box.Length(), 7);
  box.AppendText("c");
  EXPECT_EQ(box.Text(), "a温\r\nb\r\nc");
  EXPECT_EQ(box.Length(), 8);
}

TEST_F(MonitorTextBoxTest, CaretAtTheEndBringsTheLastRowIntoView) {
  // A small, shown box makes 50 rows overflow, so the vertical scroll bar has a range to move in.
  edit.resize(200, 60);
  edit.show();
  for (int i = 0; i < 50; ++i) box.AppendText("line " + std::to_string(i) + "\r\n");
  QTextCursor elsewhere(edit.document());
  // The caret is set near the start and the view scrolled to the top, so SetCaret has to move
  // both.
  elsewhere.setPosition(3);
  edit.setTextCursor(elsewhere);
  edit.verticalScrollBar()->setValue(0);

  // Length() counts "\r\n" as two, and that value lands on the document's end.
  box.SetCaret(box.Length());
  EXPECT_TRUE(edit.textCursor().atEnd());
  EXPECT_FALSE(edit.textCursor().hasSelection());
  EXPECT_GT(edit.verticalScrollBar()->value(), 0);
  // The caret rectangle inside the viewport shows the last row was scrolled into sight, not merely
  // that the caret moved.
  EXPECT_TRUE(edit.viewport()->rect().contains(edit.cursorRect())) << "last row in view";

  // Positions count "\r\n" as two characters: 8 is the start of the second row.
  box.SetText("line 0\r\nline 1");
  box.SetCaret(8);
  EXPECT_EQ(edit.textCursor().position(), 7);
  EXPECT_EQ(edit.textCursor().block().blockNumber(), 1);
}

TEST_F(MonitorTextBoxTest, RemovesTheOldestRows) {
  box.AppendText("a\r\nbb\r\ncc");
  // One row is "a\r\n", 3 characters, leaving "bb\r\ncc" with length 6.
  box.RemoveLeadingLines(1);
  EXPECT_EQ(box.Text(), "bb\r\ncc");
  EXPECT_EQ(box.Length(), 6);
  box.RemoveLeadingLines(5);  // more than there are: the complete rows go, the last stays
  EXPECT_EQ(box.Text(), "cc");
  EXPECT_EQ(box.Length(), 2);
  // "cc" has no break, so no rows remain although the text is not empty.
  EXPECT_EQ(box.LineCount(), 0);
}

// ---- single-line boxes ----

TEST(LineTextBox, CaretCountsCharactersNotBytes) {
  QLineEdit edit;
  LineTextBox box(edit);
  // Six characters: 温, 度, 2, 5, ., 3, whatever their UTF-8 byte count.
  box.SetText("温度25.3");
  EXPECT_EQ(box.Length(), 6);
  box.SetCaret(2);
  EXPECT_EQ(edit.cursorPosition(), 2);
  // A caret beyond the text is placed at its end; every character here fits in one UTF-16 unit, so
  // that end equals text().size().
  box.SetCaret(100);
  EXPECT_EQ(edit.cursorPosition(), edit.text().size());
  // AppendText adds at the end of a single-line box too.
  box.AppendText("℃");
  EXPECT_EQ(box.Text(), "温度25.3℃");
}

// ---- buttons, message boxes, settings ----

TEST(PushButton, ClicksReachTheLogicOnlyWhileEnabled) {
  QPushButton widget(QStringLiteral("读取"));
  // Shown with a size, so QTest::mouseClick at the widget's centre reaches a visible button.
  widget.resize(60, 25);
  widget.show();
  PushButton button(widget);
  int clicks = 0;
  button.Clicked.Connect([&] { ++clicks; });
  QTest::mouseClick(&widget, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  // With the button disabled, the second click leaves the count at 1.
  button.SetEnabled(false);
  QTest::mouseClick(&widget, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST(QtMessageBox, ShowsModallyWithTheApplicationTitleUnlessGivenOne) {
  // No parent widget is given; the boxes are found through activeModalWidget instead.
  QtMessageBox boxes(nullptr);
  struct Case {
    const char* title;
    QString shown;
  } cases[] = {{"", QStringLiteral("TQM26调试软件")}, {"警告", QStringLiteral("警告")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QString title, text;
    bool modal = false;
    // Show does not return until its modal box closes, so the timer is armed first; it fires
    // inside the box's own event loop, records what the box shows and accepts it so Show returns.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      modal = box->isModal();
      box->accept();
    });
    // An empty title makes the box use the application's title; a given title is shown as it is.
    boxes.Show("未发现串口!", MessageIcon::Information, c.title);
    EXPECT_EQ(title, c.shown);
    EXPECT_EQ(text, QStringLiteral("未发现串口!"));
    EXPECT_TRUE(modal);
  }
}

TEST(QtMessageBox, OffersTheOptOutAndReportsWhetherItWasTicked) {
  QtMessageBox boxes(nullptr);
  for (bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    QString caption;
    // The lambda ticks the box's check box only if one exists, then accepts the box so
    // ShowWithOptOut returns.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->checkBox()) return;
      caption = box->checkBox()->text();
      box->checkBox()->setChecked(tick);
      box->accept();
    });
    // The fourth argument becomes the check box caption, and the return value is whether the box
    // was ticked when accepted.
    EXPECT_EQ(boxes.ShowWithOptOut("COM1", MessageIcon::Information, "", "不再提示"), tick);
    EXPECT_EQ(caption, QStringLiteral("不再提示"));
  }
}

TEST(QtSettingsStore, KeepsValuesBySectionAndKeyAcrossInstances) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tqm26-tool.ini"));
  {
    // The store owns its QSettings, so leaving this scope destroys it, and QSettings writes
    // pending values to the file on destruction.
    QtSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
    // A missing key yields the given fallback.
    EXPECT_EQ(store.Read("Config", "ComPort", "none"), "none");
    store.Write("Config", "ComPort", "3");
    store.Write("Config", "Baudrate", "3");
    store.Write("View", "Expert", "1");
  }
  QSettings raw(file, QSettings::IniFormat);
  // Section and key map to the QSettings key "Config/ComPort", so a plain QSettings reads the same
  // value.
  EXPECT_EQ(raw.value(QStringLiteral("Config/ComPort")).toString(), QStringLiteral("3"));
  // A second store over the same file reads back what the first wrote.
  QtSettingsStore again(std::make_unique<QSettings>(file, QSettings::IniFormat));
  EXPECT_EQ(again.Read("Config", "Baudrate", ""), "3");
  EXPECT_EQ(again.Read("View", "Expert", "0"), "1");
}

// The README shows the port map as "Map=3=/dev/ttyUSB1,5=/dev/ttyUSB2"; written so by hand,
// without quotes, QSettings reads it as a list. Both forms give the same text.
TEST(QtSettingsStore, ReadsAHandWrittenCommaListAsTheTextItWasWrittenAs) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tqm26-tool.conf"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written by hand: QSettings in INI format reads an unquoted value with commas as a list, and
    // a quoted one as one string.
    out.write(
        "[Ports]\nMap=3=/dev/ttyUSB1,5=/dev/ttyUSB2\nOne=3=/dev/ttyUSB1\n"
        "Quoted=\"3=/dev/ttyUSB1,5=/dev/ttyUSB2\"\n");
  }
  QtSettingsStore store(std::make_unique<QSettings>(file, QSettings::IniFormat));
  // The store joins the list back with commas, so the unquoted and the quoted forms read as the
  // same text.
  EXPECT_EQ(store.Read("Ports", "Map", ""), "3=/dev/ttyUSB1,5=/dev/ttyUSB2");
  EXPECT_EQ(store.Read("Ports", "One", ""), "3=/dev/ttyUSB1");
  EXPECT_EQ(store.Read("Ports", "Quoted", ""), "3=/dev/ttyUSB1,5=/dev/ttyUSB2");
}

}  // namespace
}  // namespace tqm::qt
