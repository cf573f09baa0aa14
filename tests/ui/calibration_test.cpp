// The calibration assistant: the figures it works with, and a calibration run on the
// window's lent port against a scripted module whose temperature follows its offset.

#include "ui/calibration.h"

#include <gtest/gtest.h>

#include "protocol/frames.h"
#include "scripted_bus.h"

namespace tqm::fakes {
namespace {

TEST(Calibration, ReadingsGiveMeanAndSpread) {
  const std::vector<int32_t> tenths = {250, 252, 249, 251};
  const Readings r = Summarise(tenths);
  EXPECT_EQ(r.count, 4);
  EXPECT_DOUBLE_EQ(r.mean, 250.5);
  EXPECT_EQ(r.spread, 3);
}

// Every value is in tenths of a degree; each row's new offset is old + reference - mean, rounded.
// For example, "reads high" gives 0 + 235 - 250 = -15, and "rounded to tenths" gives 235 - 249.6 =
// -14.6, which rounds to -15. At the limits, 235 - 108 = 127 is accepted but 128 is refused, and
// -30 + 0 - 100 = -130 is refused. A spread of 6 is over the bound of 5, while 5 itself passes. A
// refused proposal still carries its computed offset.
TEST(Calibration, TheNewOffsetIsTheOldPlusReferenceMinusMeanWithinItsRange) {
  const struct {
    const char* what;
    int32_t reference;
    double mean;
    int32_t spread, old_offset, bound;
    int32_t new_offset;
    // The refusal is matched as a substring, so the surrounding wording may change without
    // breaking the row.
    const char* refusal;  // a part of it, or nullptr
  } rows[] = {
      {"reads high", 235, 250.0, 2, 0, 5, -15, nullptr},
      {"reads low, offset in force", 235, 230.0, 0, 10, 5, 15, nullptr},
      {"rounded to tenths", 235, 249.6, 1, 0, 5, -15, nullptr},
      {"at the edge of the range", 235, 108.0, 0, 0, 5, 127, nullptr},
      {"beyond the range", 235, 107.0, 0, 0, 5, 128, "超出范围"},
      {"beyond the range below", 0, 100.0, 0, -30, 5, -130, "超出范围"},
      {"spread over the bound", 235, 250.0, 6, 0, 5, -15, "波动 0.6 °C，超过上限 0.5 °C"},
      {"spread at the bound", 235, 250.0, 5, 0, 5, -15, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The readings are built directly; only the mean and the spread vary between rows, so the
    // count is fixed at 10.
    const Readings readings{10, r.mean, r.spread};
    const OffsetProposal p =
        ProposeOffset(r.reference, readings, r.old_offset, r.bound, SourceTexts());
    EXPECT_EQ(p.old_offset, r.old_offset);
    EXPECT_EQ(p.new_offset, r.new_offset);
    if (r.refusal) {
      ASSERT_TRUE(p.refusal.has_value());
      EXPECT_NE(p.refusal->find(r.refusal), std::string::npos) << *p.refusal;
    } else {
      // gtest streams the message only when the check fails, which is exactly when a refusal is
      // present to print.
      EXPECT_FALSE(p.refusal.has_value()) << *p.refusal;
    }
  }
}

// Keeps each appended line in memory instead of a file and reports no failure, so the log rows can
// be inspected after the run.
class MemoryLog : public ILogFile {
 public:
  std::optional<std::string> Append(std::string_view line) override {
    rows->push_back(std::string(line));
    return std::nullopt;
  }
  std::string Name() const override { return "memory.csv"; }
  // Shared so the fixture can keep reading the rows after the log object itself has been moved
  // into the run.
  std::shared_ptr<std::vector<std::string>> rows = std::make_shared<std::vector<std::string>>();
};

// Returns the same instant on every call, so the timestamp written in the log row can be compared
// exactly.
class FixedClock : public IWallClock {
 public:
  WallTime Now() override { return {1'767'322'800'000, 60}; }  // 2026-01-02T03:00:00+01:00
};

class CalibrationRunTest : public BusRig {
 protected:
  void SetUp() override {
    // The base rig must come up first, and a fatal failure there stops SetUp before the run is
    // built on the rig's window and session.
    ASSERT_NO_FATAL_FAILURE(BusRig::SetUp());
    run = std::make_unique<CalibrationRun>(*window, *session, wall);
    auto log = std::make_unique<MemoryLog>();
    rows = log->rows;
    // The memory log is installed before any measurement, so every row the run writes lands in
    // rows.
    run->SetLog(std::move(log));
  }
  void TearDown() override {
    // The run is destroyed before the rig tears down, so it never outlives the window and session
    // it was built on.
    run.reset();
    BusRig::TearDown();
  }
  bool Settle() {
    // Drives the rig until the run stops working; the tests assert the result so a run that never
    // finishes fails.
    return Run([&] { return !run->Working(); });
  }
  std::size_t Writes() {
    std::size_t n = 0;
    // Counts frames whose second byte is 0x06, the Modbus write-single-register function; frames
    // of one byte or less are skipped so that f[1] exists.
    for (const ByteArray& f : serial.AllWritten()) n += f.size() > 1 && f[1] == 0x06;
    return n;
  }

  FixedClock wall;
  std::unique_ptr<CalibrationRun> run;
  std::shared_ptr<std::vector<std::string>> rows;
};

// The module reads 25.0 °C at a reference of 23.5 °C: after the calibration it reads the
// reference, and the calibration is in the log.
TEST_F(CalibrationRunTest, AnOffsetModuleIsCalibratedToTheReferenceAndLogged) {
  bus.Add(5, 250);
  view.Box("Slaveaddr").SetText("5");
  ASSERT_FALSE(run->Measure("23.5", 10, "0.5"));
  ASSERT_TRUE(Settle()) << run->Notice();
  const CalibrationState& measured = run->State();
  ASSERT_EQ(measured.stage, CalibrationStage::Measured) << run->Notice();
  EXPECT_EQ(measured.before.count, 10);
  EXPECT_DOUBLE_EQ(measured.before.mean, 250);
  // 0 + 235 - 250 = -15 tenths, which the notice shows as -1.5 °C.
  EXPECT_EQ(measured.proposal.new_offset, -15);
  EXPECT_NE(run->Notice().find("校准值将从 0.0 °C 改为 -1.5 °C"), std::string::npos)
      << run->Notice();
  EXPECT_EQ(Writes(), 0u) << "measuring writes nothing";

  ASSERT_FALSE(run->Write());
  ASSERT_TRUE(Settle());
  const CalibrationState& done = run->State();
  ASSERT_EQ(done.stage, CalibrationStage::Written) << run->Notice();
  // The scripted module's temperature follows its offset, so after writing -15 it should read
  // about 235.
  EXPECT_NEAR(done.after.mean, 235, 1.0);
  EXPECT_NE(run->Notice().find("剩余误差 0.00 °C"), std::string::npos) << run->Notice();
  ASSERT_EQ(rows->size(), 1u);
  const std::string& row = rows->front();
  EXPECT_EQ(row.substr(0, 30), "2026-01-02T04:00:00.000+01:00,");
  EXPECT_NE(row.find(",5,"), std::string::npos) << row;
  // The fields are the reference, the mean before, the mean after, the old offset and the new
  // offset, all in °C, ending with CRLF.
  EXPECT_NE(row.find(",23.5,25.00,23.50,0.0,-1.5\r\n"), std::string::npos) << row;
  EXPECT_FALSE(window->PortLent());
}

TEST_F(CalibrationRunTest, ANoisySensorOrAnOffsetOutOfRangeIsRefusedAndNothingIsWritten) {
  bus.Add(5, 250);
  view.Box("Slaveaddr").SetText("5");
  // The largest reading minus the smallest is 4 - (-3) = 7 tenths, above the bound of 5.
  bus.wander = {0, 4, -3, 2, 0, 1, -2, 3, 0, 1};  // a spread of 0.7 °C
  ASSERT_FALSE(run->Measure("23.5", 10, "0.5"));
  ASSERT_TRUE(Settle());
  // A refused proposal still reaches Measured: the refusal shows in the notice and is enforced by
  // Write.
  EXPECT_EQ(run->State().stage, CalibrationStage::Measured);
  EXPECT_NE(run->Notice().find("读数波动 0.7 °C，超过上限 0.5 °C"), std::string::npos)
      << run->Notice();
  const auto refused = run->Write();
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("波动"), std::string::npos);

  bus.wander.clear();
  // 400 - 250 = 150 tenths, beyond the upper limit of 127.
  ASSERT_FALSE(run->Measure("40.0", 10, "0.5"));  // 15 °C away: more than the offset can take
  ASSERT_TRUE(Settle());
  EXPECT_NE(run->Notice().find("新的校准值 15.0 °C 超出范围（-12.8～12.7 °C）"), std::string::npos)
      << run->Notice();
  EXPECT_TRUE(run->Write().has_value());
  // Settling anyway lets any stray work run before the frames and log rows are counted.
  Settle();
  EXPECT_EQ(Writes(), 0u);
  EXPECT_TRUE(rows->empty());
}

TEST_F(CalibrationRunTest, WhatCannotBeMeasuredIsRefusedWithTheReason) {
  bus.Add(5, 250);
  const struct {
    const char* station;
    const char* reference;
    int samples;
    const char* bound;
    const char* reason;
  } rows_[] = {
      {"0", "23.5", 10, "0.5", "站地址 0 会写入线上的每个模块"},
      {"abc", "23.5", 10, "0.5", "站地址"},
      {"5", "warm", 10, "0.5", "参考温度不是有效的数字"},
      {"5", "23.5", 1, "0.5", "2～100"},
      {"5", "23.5", 10, "-1", "波动上限"},
  };
  // Each row is refused by Measure itself, before any exchange, so the port is never lent.
  for (const auto& r : rows_) {
    SCOPED_TRACE(r.reason);
    view.Box("Slaveaddr").SetText(r.station);
    const auto refusal = run->Measure(r.reference, r.samples, r.bound);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find(r.reason), std::string::npos) << *refusal;
  }
  EXPECT_FALSE(window->PortLent());
  EXPECT_EQ(run->Write(), std::string("请先测量。"));

  // A module that does not answer: the reason, and the assistant is ready again.
  view.Box("Slaveaddr").SetText("9");
  // Station 9 has no module, yet the inputs are valid: the failure arrives through the notice, and
  // the stage falls back to Idle.
  ASSERT_FALSE(run->Measure("23.5", 10, "0.5"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(run->State().stage, CalibrationStage::Idle);
  EXPECT_NE(run->Notice().find("读取失败：无应答"), std::string::npos) << run->Notice();
}

}  // namespace
}  // namespace tqm::fakes
