#include "sim/usb_delivery.h"

#include <gtest/gtest.h>

namespace tqm::sim {
namespace {

constexpr Nanos kMs = kNanosPerMs;
const LineSettings k9600{9600, Parity::None, StopBits::One};

// `count` bytes 0, 1, 2... sent paced from `start` into `usb`; the time of the last.
Nanos Send(UsbDelivery& usb, std::size_t count, Nanos start, bool paced = true) {
  const auto times = CharacterTimes(count, k9600, start, paced);
  for (std::size_t i = 0; i < count; ++i) usb.Arrive(static_cast<uint8_t>(i), times[i]);
  return times.back();
}

TEST(UsbDelivery, HoldsAShortReplyUntilTheLatencyHasPassedSinceItsLastByte) {
  UsbDelivery usb(16);
  const Nanos last = Send(usb, 7, 0);
  EXPECT_EQ(usb.NextRelease(), last + 16 * kMs);
  EXPECT_TRUE(usb.TakeDue(last + 16 * kMs - 1).empty());
  const auto bursts = usb.TakeDue(last + 16 * kMs);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0].size(), 7u);
  EXPECT_FALSE(usb.NextRelease());
}

TEST(UsbDelivery, ALongFrameComesInPacketsOf62Bytes) {
  UsbDelivery usb(16);
  const auto times = CharacterTimes(150, k9600, 0, true);
  for (std::size_t i = 0; i < times.size(); ++i) usb.Arrive(static_cast<uint8_t>(i), times[i]);
  // A packet goes as soon as it is full; the rest waits for the latency.
  EXPECT_EQ(usb.NextRelease(), times[61]);
  std::vector<std::size_t> sizes;
  ByteArray all;
  for (const Nanos at : {times[61], times[123], times.back() + 16 * kMs}) {
    for (const ByteArray& burst : usb.TakeDue(at)) {
      sizes.push_back(burst.size());
      all.insert(all.end(), burst.begin(), burst.end());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{62, 62, 26}));
  ASSERT_EQ(all.size(), 150u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<uint8_t>(i));
}

TEST(UsbDelivery, UnpacedBytesComeInFullPacketsAtOnce) {
  UsbDelivery usb(40);
  Send(usb, 130, 5 * kMs, /*paced=*/false);
  std::vector<std::size_t> sizes;
  for (const ByteArray& burst : usb.TakeDue(5 * kMs)) sizes.push_back(burst.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{62, 62}));
  EXPECT_EQ(usb.NextRelease(), 45 * kMs);
}

TEST(UsbDelivery, FramesCloserThanTheLatencyArriveAsOneBurst) {
  UsbDelivery usb(16);
  const Nanos firstEnd = Send(usb, 5, 0);
  // 10 ms of silence: less than the latency, so the timer starts again at the next byte.
  const Nanos secondEnd = Send(usb, 7, firstEnd + 10 * kMs);
  EXPECT_TRUE(usb.TakeDue(firstEnd + 16 * kMs).empty());
  auto bursts = usb.TakeDue(secondEnd + 16 * kMs);
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0].size(), 12u);
  // 20 ms of silence: the first frame has gone before the next comes.
  const Nanos thirdEnd = Send(usb, 3, secondEnd + 20 * kMs);
  EXPECT_EQ(usb.TakeDue(thirdEnd + 16 * kMs).size(), 1u);
}

}  // namespace
}  // namespace tqm::sim
