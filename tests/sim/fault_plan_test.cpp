/*
 * PlanSend turns a reply frame and a set of Faults into timed Pieces, each a run of bytes with an
 * afterMs offset. The tests mostly join the pieces back together to compare the bytes that reach
 * the line, and check the offsets separately. MisreadAtOtherSettings models a frame received with
 * the wrong line settings.
 */
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tqm::sim {
namespace {

// A seven-byte read reply: five bytes of frame followed by two CRC bytes.
const ByteArray kReply = test::Bytes("01 03 02 00 EB F8 0B");

// Joins the pieces in order, ignoring their timing, to give the bytes exactly as the line carries
// them.
ByteArray Joined(const std::vector<Piece>& pieces) {
  ByteArray all;
  for (const auto& p : pieces) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
  return all;
}

TEST(FaultPlan, SendsTheFrameWholeAndAtOnceWithoutFaults) {
  const auto pieces = PlanSend(kReply, Faults{});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].afterMs, 0u);
  EXPECT_EQ(pieces[0].bytes, kReply);
}

// A mute module sends nothing, garbage Before puts GarbageBytes in front of the reply, and Instead
// replaces the reply entirely.
TEST(FaultPlan, EachFaultSpoilsWhatItSays) {
  ByteArray garbageThenReply = GarbageBytes();
  garbageThenReply.insert(garbageThenReply.end(), kReply.begin(), kReply.end());
  struct Row {
    const char* what;
    Faults faults;
    ByteArray sent;
  } rows[] = {
      {"mute", Faults{.noAnswer = true}, {}},
      {"garbage in front", Faults{.garbage = GarbageMode::Before}, garbageThenReply},
      {"garbage instead", Faults{.garbage = GarbageMode::Instead}, GarbageBytes()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Joined(PlanSend(kReply, row.faults)), row.sent);
  }

  // badCrc keeps the length and all bytes except the last two, and the result fails the CRC check.
  const ByteArray bad = Joined(PlanSend(kReply, Faults{.badCrc = true}));
  ASSERT_EQ(bad.size(), kReply.size());
  EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 2, bad.begin()));
  EXPECT_FALSE(CheckCRC(bad, bad.size()));
}

TEST(FaultPlan, DelayAndSplitTimeThePieces) {
  // afterMs counts from the start of the send: the first three bytes go out at 200 ms, and the
  // rest 50 ms later, at 250 ms.
  const auto pieces = PlanSend(kReply, Faults{.delayMs = 200, .splitMs = 50});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].afterMs, 200u);
  EXPECT_EQ(pieces[1].afterMs, 250u);
  EXPECT_EQ(pieces[0].bytes.size(), 3u);
  EXPECT_EQ(Joined(pieces), kReply);
}

TEST(FaultPlan, AGapFallsAfterTheChosenByte) {
  const struct {
    uint32_t splitAt;
    std::size_t firstPiece;
  } rows[] = {{1, 1}, {3, 3}, {6, 6}, {7, 6}, {200, 6}};  // the last byte always follows a gap
  for (const auto& row : rows) {
    SCOPED_TRACE(row.splitAt);
    const auto pieces = PlanSend(kReply, Faults{.splitMs = 150, .splitAt = row.splitAt});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].bytes.size(), row.firstPiece);
    EXPECT_EQ(pieces[1].afterMs, 150u);
    EXPECT_EQ(Joined(pieces), kReply);
  }
}

TEST(FaultPlan, AFrameReadAtOtherSettingsIsNoFrame) {
  // The second frame is an eight-byte write echo. Each misread keeps its length but changes its
  // bytes, and fails the CRC.
  for (const ByteArray& frame : {kReply, test::Bytes("01 06 00 03 01 03 38 5B")}) {
    const ByteArray misread = MisreadAtOtherSettings(frame);
    EXPECT_EQ(misread.size(), frame.size());
    EXPECT_NE(misread, frame);
    EXPECT_FALSE(CheckCRC(misread, misread.size()));
  }
}

}  // namespace
}  // namespace tqm::sim
