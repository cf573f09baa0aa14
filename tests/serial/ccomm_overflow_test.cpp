// The receive buffer holds 0x5000 bytes and never grows. When more arrive before a
// listener takes them, the newest 0x5000 stay. Run under AddressSanitizer these also show
// that nothing is written past the buffer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "comm_rig.h"

namespace tqm::testing {
namespace {

constexpr std::size_t kBuffer = cComm::kRxBufferSize;

ByteArray Tail(const ByteArray& all, std::size_t n) {
  return ByteArray(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
}

// Everything arrives at once and is read 1024 bytes per poll without a pause, so no
// OnComm comes before the last read and nobody can take the bytes in time.
TEST(CommOverflow, FloodWithoutAGapKeepsTheNewest0x5000Bytes) {
  for (std::size_t size :
       {kBuffer - 1, kBuffer, kBuffer + 1, kBuffer + 1000, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    CommRig rig;
    rig.Open();
    const ByteArray flood = Pattern(0, size);
    rig.serial.DeliverAt(1, rig.Poll(0), flood);
    const uint64_t reads = (size + 1023) / 1024;
    const uint64_t last_read = rig.Poll(reads - 1);
    rig.clock.AdvanceTo(last_read);
    EXPECT_TRUE(rig.on_comm_at.empty());
    EXPECT_EQ(static_cast<std::size_t>(rig.comm.DataLen()), std::min(size, kBuffer));
    rig.clock.AdvanceTo(last_read + 1000);
    EXPECT_THAT(rig.on_comm_at, ::testing::ElementsAre(last_read + 150));
    EXPECT_EQ(rig.comm.GetData(), Tail(flood, std::min(size, kBuffer)));
  }
}

// One byte every 90 ms: the line is never silent for 100 ms, so the burst never ends and
// the buffer fills slowly until it must drop its oldest bytes.
TEST(CommOverflow, SlowDripThatNeverPausesKeepsTheNewest0x5000Bytes) {
  CommRig rig;
  rig.Open();
  const std::size_t count = kBuffer + 777;
  const ByteArray drip = Pattern(5, count);
  for (std::size_t i = 0; i < count; ++i) rig.serial.DeliverAt(1, 90 * i, {drip[i]});
  const uint64_t last_byte = 90 * (count - 1);

  int32_t max_len = 0;
  while (rig.clock.Now() < last_byte) {
    rig.clock.Advance(50);
    max_len = std::max(max_len, rig.comm.DataLen());
  }
  EXPECT_TRUE(rig.on_comm_at.empty());
  EXPECT_EQ(max_len, cComm::kRxBufferSize);

  rig.clock.Advance(1000);
  EXPECT_EQ(rig.on_comm_at.size(), 1u);
  EXPECT_EQ(rig.comm.GetData(), Tail(drip, kBuffer));
}

// After an overflow the buffer works as before: the next burst is taken whole.
TEST(CommOverflow, BufferRecoversAfterAnOverflowIsTaken) {
  CommRig rig;
  rig.Open();
  rig.serial.DeliverAt(1, rig.Poll(0), Pattern(0, kBuffer + 4096));
  rig.clock.Advance(10000);
  ASSERT_EQ(rig.on_comm_at.size(), 1u);
  rig.comm.GetData();
  rig.serial.Deliver(1, {1, 2, 3});
  rig.clock.Advance(1000);
  EXPECT_EQ(rig.on_comm_at.size(), 2u);
  EXPECT_THAT(rig.comm.GetData(), ::testing::ElementsAre(1, 2, 3));
}

}  // namespace
}  // namespace tqm::testing
