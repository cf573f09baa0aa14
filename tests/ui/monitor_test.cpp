// The monitor log: appends, caret, clear, and the bound on its length.

#include "ui/monitor.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/memory_text_box.h"

namespace tqm {
namespace {

// Counts whole-text rewrites: an append must never be one.
class CountingBox : public MemoryTextBox {
 public:
  using MemoryTextBox::MemoryTextBox;
  // Every SetText call counts; the test takes the count before its appends, so only rewrites made
  // by AddLine show up.
  void SetText(const std::string& text) override {
    ++rewrites;
    MemoryTextBox::SetText(text);
  }
  int rewrites = 0;
};

// A box that keeps only the required operations, so the row operations are the
// interface's own defaults.
class PlainBox : public ITextBox {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  void AppendText(const std::string& t) override { text += t; }
  void SetCaret(int64_t position) override { caret = position; }
  // Counts characters rather than bytes, the same unit the Monitor uses for the caret.
  int64_t Length() const override { return CountCharacters(text); }
  void SetEnabled(bool) override {}
  bool Enabled() const override { return true; }
  std::string text;
  int64_t caret = 0;
};

TEST(Monitor, AppendsEachLineWithALineBreakAfterWhateverTheBoxHolds) {
  MemoryTextBox box("typed by hand");
  Monitor monitor(box);
  monitor.AddLine("发送: \r\n01 03");
  monitor.AddLine("");
  // Each line gets CR LF after it, an empty line too, and text already in the box is kept without
  // a break put in front.
  EXPECT_EQ(box.Text(), "typed by hand发送: \r\n01 03\r\n\r\n");
}

TEST(Monitor, CaretEndsAfterTheLastCharacterCountedInCharacters) {
  MemoryTextBox box;
  Monitor monitor(box);
  monitor.AddLine("检测完成!");
  box.SetCaret(2);  // the user clicked elsewhere
  monitor.AddLine("检测完成!");
  EXPECT_EQ(box.Caret(), 14);  // 2 x (5 characters + CR + LF)
  EXPECT_EQ(box.Caret(), box.Length());
}

TEST(Monitor, ClearLeavesOneSpaceThatTheNextLineFollows) {
  MemoryTextBox box;
  Monitor monitor(box);
  monitor.AddLine("a");
  monitor.Clear();
  // Clear leaves one space, not an empty box, and the next line is appended right after that
  // space.
  EXPECT_EQ(box.Text(), " ");
  monitor.AddLine("发送: \r\n01 03 00 00 00 01 84 0A");
  EXPECT_EQ(box.Text(), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
}

TEST(Monitor, AppendNeverRewritesTheWholeText) {
  CountingBox box;
  // With a bound of 10 rows, 100 appends force trimming many times, yet the count must stay
  // unchanged.
  Monitor monitor(box, 10);
  const int before = box.rewrites;
  for (int i = 0; i < 100; ++i) monitor.AddLine("line " + std::to_string(i));
  EXPECT_EQ(box.rewrites, before);
}

TEST(Monitor, PastTheBoundTheOldestFifthOfTheRowsGoesAndTheNewestStay) {
  MemoryTextBox box;
  Monitor monitor(box, 10);
  for (int i = 1; i <= 10; ++i) monitor.AddLine("line " + std::to_string(i));
  EXPECT_EQ(box.LineCount(), 10);
  monitor.AddLine("line 11");
  EXPECT_EQ(box.LineCount(), 8);
  EXPECT_EQ(box.Text().substr(0, 8), "line 4\r\n");
  EXPECT_EQ(box.Text().substr(box.Text().size() - 9), "line 11\r\n");
  EXPECT_EQ(box.Caret(), box.Length());
}

TEST(Monitor, TheBoundCountsRowsSoFrameLinesCountTwice) {
  MemoryTextBox box;
  Monitor monitor(box, 10);
  for (int i = 0; i < 6; ++i) monitor.AddLine("接收: \r\n0" + std::to_string(i));
  // Each frame line holds an inner CR LF, so 6 lines make 12 rows; the first two lines (4 rows) go
  // and the text starts at "02".
  EXPECT_EQ(box.LineCount(), 8);  // 12 rows passed the bound of 10
  EXPECT_EQ(box.Text().substr(0, 14), "接收: \r\n02\r\n");
}

TEST(Monitor, DefaultRowOperationsOfATextBoxWork) {
  PlainBox box;
  Monitor monitor(box, 4);
  for (int i = 1; i <= 5; ++i) monitor.AddLine(std::to_string(i));
  // Bound 4, five one-character lines: row "1" goes and four rows remain.
  EXPECT_EQ(box.text, "2\r\n3\r\n4\r\n5\r\n");
  EXPECT_EQ(box.LineCount(), 4);
  // 4 rows of 3 characters each (digit, CR, LF) give 12.
  EXPECT_EQ(box.caret, 12);
  box.RemoveLeadingLines(10);  // more rows than there are: all complete rows go
  EXPECT_EQ(box.text, "");
}

TEST(MemoryTextBox, KeepsCharactersAndRowsAcrossEveryChange) {
  MemoryTextBox box("通迅\r\n");
  box.AppendText("ab\r\nc");
  // "通迅\r\n" is 4 characters and "ab\r\nc" 5, giving 9; rows count only completed lines, so the
  // trailing "c" is not one.
  EXPECT_EQ(box.Length(), 9);
  EXPECT_EQ(box.LineCount(), 2);
  box.RemoveLeadingLines(1);
  EXPECT_EQ(box.Text(), "ab\r\nc");
  EXPECT_EQ(box.Length(), 5);
  EXPECT_EQ(box.LineCount(), 1);
  box.SetText(" ");
  EXPECT_EQ(box.Length(), 1);
  // A single space has no line break, so no rows.
  EXPECT_EQ(box.LineCount(), 0);
}

}  // namespace
}  // namespace tqm

namespace tqm {
namespace {

class FixedClock : public IWallClock {
 public:
  WallTime Now() override { return now; }
  // 3'723'045 ms is 1 h 2 min 3.045 s; the 60-minute offset turns it into the local 02:02:03.045
  // that the expected text shows.
  WallTime now{1'798'761'600'000 + 3'723'045, 60};  // 02:02:03.045 at +01:00
};

TEST(Monitor, LocalTimesInFrontOfLinesOnlyWhenAskedFor) {
  MemoryTextBox box;
  Monitor monitor(box);
  FixedClock clock;
  monitor.AddLine("发送: \r\n01 03 00 00 00 01 84 0A");
  EXPECT_FALSE(monitor.Stamped()) << "off by default";
  monitor.SetClock(&clock);
  monitor.AddLine("接收: \r\n01 03 02 00 EB F8 0B");
  // Clearing the clock switches stamps off again, so only the line written while it was set
  // carries a time, placed before the direction label.
  monitor.SetClock(nullptr);
  monitor.AddLine("检测完成!");
  EXPECT_EQ(box.Text(),
            "发送: \r\n01 03 00 00 00 01 84 0A\r\n"
            "02:02:03.045 接收: \r\n01 03 02 00 EB F8 0B\r\n"
            "检测完成!\r\n");
  EXPECT_EQ(box.Caret(), box.Length());
}

}  // namespace
}  // namespace tqm
