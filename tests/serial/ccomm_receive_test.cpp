// Reception on virtual time: bursts delimited by more than 100 ms of silence, GetData, the
// wrapping tick counter and a receive buffer that never grows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "comm_rig.h"

namespace tqm::testing {
namespace {

using ::testing::ElementsAre;

TEST(CommBursts, BurstEndsAtTheFirstEmptyPollMoreThan100msAfterTheLastBytes) {
  // Arrival times relative to the first poll; polls are 50 ms apart.
  struct Row {
    const char* name;
    std::vector<uint64_t> arrivals;
    std::vector<uint64_t> on_comm;
  } rows[] = {
      {"one read", {0}, {150}},
      {"reads 150 ms apart renew the stamp", {0, 150, 300}, {450}},
      {"200 ms apart are two bursts", {0, 200}, {150, 350}},
      {"bytes at every poll", {0, 50, 100, 150}, {300}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CommRig rig;
    rig.Open();
    ByteArray expected;
    for (std::size_t i = 0; i < r.arrivals.size(); ++i) {
      const ByteArray chunk = Pattern(10 * i, 3 + i);
      rig.serial.DeliverAt(1, rig.Poll(0) + r.arrivals[i], chunk);
      expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    rig.clock.AdvanceTo(rig.Poll(0) + 2000);
    std::vector<uint64_t> relative;
    for (uint64_t t : rig.on_comm_at) relative.push_back(t - rig.Poll(0));
    EXPECT_EQ(relative, r.on_comm);
    EXPECT_EQ(rig.comm.DataLen(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(rig.comm.GetData(), expected);  // every byte, in arrival order
    EXPECT_EQ(rig.comm.DataLen(), 0);
  }
}

// Polls placed off the 50 ms grid by giving the timer another interval right after the poll
// that read the bytes (setting the interval of a running timer restarts its count).
TEST(CommBursts, SilenceOfExactly100msDoesNotEndABurstAnd101msDoes) {
  for (int32_t gap : {99, 100, 101, 102}) {
    SCOPED_TRACE(gap);
    CommRig rig;
    rig.Open();
    rig.serial.DeliverAt(1, rig.Poll(0), {0x01, 0x03});
    rig.clock.AdvanceTo(rig.Poll(0));
    ASSERT_EQ(rig.comm.DataLen(), 2);
    rig.timer.SetInterval(gap);
    rig.clock.Advance(gap);
    EXPECT_EQ(rig.timer.TickCount(), 2);
    EXPECT_EQ(rig.on_comm_at.size(), gap > 100 ? 1u : 0u);
  }
}

// The tick counter is 32 bits wide; a burst that straddles its sign boundary or its wrap
// to 0 ends exactly as anywhere else (elapsed time is taken modulo 2^32).
TEST(CommBursts, TickCounterWrapAndSignBoundaryDoNotDisturbTheSilenceTest) {
  const uint32_t reading_ticks[] = {0x7FFFFFC0u, 0x7FFFFFFFu, 0x80000000u,
                                    0xFFFFFFC0u, 0xFFFFFFFFu, 0x00000000u};
  for (uint32_t at : reading_ticks) {
    for (int32_t gap : {100, 101}) {
      SCOPED_TRACE(::testing::Message() << std::hex << at << " gap " << std::dec << gap);
      CommRig rig(at - 50);  // the first poll comes at tick `at`
      rig.Open();
      rig.serial.DeliverAt(1, rig.Poll(0), {0xAA});
      rig.clock.AdvanceTo(rig.Poll(0));
      ASSERT_EQ(rig.clock.GetTickCount(), at);
      rig.timer.SetInterval(gap);
      rig.clock.Advance(gap);
      EXPECT_EQ(rig.on_comm_at.size(), gap > 100 ? 1u : 0u);
    }
    // And on the ordinary 50 ms grid the burst ends 150 ms after the bytes.
    CommRig rig(at - 50);
    rig.Open();
    rig.serial.DeliverAt(1, rig.Poll(0), {0xAA});
    rig.clock.AdvanceTo(rig.Poll(0) + 1000);
    EXPECT_THAT(rig.on_comm_at, ElementsAre(rig.Poll(3)));
  }
}

TEST(CommGetData, TwoBurstsWithoutGetDataRaiseTwoEventsAndOneGetDataReturnsBoth) {
  CommRig rig;
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {1, 2});
  rig.serial.DeliverAt(1, rig.Poll(10), {3, 4, 5});
  rig.clock.AdvanceTo(rig.Poll(30));
  EXPECT_THAT(rig.on_comm_at, ElementsAre(rig.Poll(3), rig.Poll(13)));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(1, 2, 3, 4, 5));
}

TEST(CommGetData, GetDataDuringABurstTakesTheBytesSoFarAndTheBurstStillEnds) {
  CommRig rig;
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {1, 2});
  rig.serial.DeliverAt(1, rig.Poll(2), {3, 4});
  rig.clock.AdvanceTo(rig.Poll(1));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(1, 2));
  EXPECT_EQ(rig.comm.DataLen(), 0);
  rig.clock.AdvanceTo(rig.Poll(20));
  EXPECT_THAT(rig.on_comm_at, ElementsAre(rig.Poll(5)));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(3, 4));
}

TEST(CommGetData, BurstEmptiedByGetDataStillEndsWithOnComm) {
  CommRig rig;
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {7});
  rig.clock.AdvanceTo(rig.Poll(0));
  rig.comm.GetData();
  rig.clock.AdvanceTo(rig.Poll(20));
  EXPECT_THAT(rig.on_comm_at, ElementsAre(rig.Poll(3)));
  EXPECT_EQ(rig.comm.DataLen(), 0);
}

// With nothing new the result is one byte, buffer entry 0: zero before anything arrived,
// afterwards the first byte of the last burst taken. Callers ignore results under 2 bytes.
TEST(CommGetData, NothingReceivedGivesOneByteAndDataLenStaysZero) {
  CommRig rig;
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(0));
  EXPECT_EQ(rig.comm.DataLen(), 0);

  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {0xAB, 0xCD});
  rig.clock.AdvanceTo(rig.Poll(10));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(0xAB, 0xCD));
  EXPECT_THAT(rig.comm.GetData(), ElementsAre(0xAB));
  EXPECT_EQ(rig.comm.DataLen(), 0);
}

TEST(CommListeners, EveryAttachedListenerHearsEachBurstInOrderOfAttachment) {
  CommRig rig;
  std::vector<int> heard;
  ScopedConnection first(rig.comm.OnComm, [&] { heard.push_back(1); });
  ScopedConnection second(rig.comm.OnComm, [&] { heard.push_back(2); });
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {1});
  rig.serial.DeliverAt(1, rig.Poll(10), {2});
  rig.clock.AdvanceTo(rig.Poll(30));
  EXPECT_THAT(heard, ElementsAre(1, 2, 1, 2));
  EXPECT_EQ(rig.on_comm_at.size(), 2u);
}

// A listener that takes the bytes from inside OnComm (as the search does) gets the whole
// burst, and the poll goes on undisturbed.
TEST(CommListeners, ListenerMayTakeTheBytesFromInsideOnComm) {
  CommRig rig;
  std::vector<ByteArray> taken;
  ScopedConnection take(rig.comm.OnComm, [&] { taken.push_back(rig.comm.GetData()); });
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), {1, 2});
  rig.serial.DeliverAt(1, rig.Poll(1), {3});
  rig.serial.DeliverAt(1, rig.Poll(10), {4});
  rig.clock.AdvanceTo(rig.Poll(30));
  EXPECT_THAT(taken, ElementsAre(ByteArray{1, 2, 3}, ByteArray{4}));
}

}  // namespace
}  // namespace tqm::testing
