/*
 * Checks how received bytes are split when the port hears its own request in front of the device's
 * reply. The tests expect SplitEcho to remove a leading copy of the sent request only when the
 * rest is a whole frame with a good CRC, or when a read request arrives alone. Otherwise, it
 * returns every byte as the reply. SplitReceived also drops up to kMaxStrayBytes bytes of 00 or FF
 * in front of the echo or the reply, but only when what remains answers the request in station and
 * function. Whenever it does not mend, its echo and reply match those of SplitEcho.
 */
#include "protocol/echo.h"

#include <gtest/gtest.h>

#include "protocol/codec.h"
#include "protocol/frames.h"

namespace tqm {
namespace {

// Places two frames back to back, as they arrive on the line.
ByteArray Join(const ByteArray& a, const ByteArray& b) {
  ByteArray out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Copies a span into a ByteArray so that EXPECT_EQ can compare the split parts with whole frames.
ByteArray Of(std::span<const uint8_t> s) {
  return ByteArray(s.begin(), s.end());
}

const ByteArray kRead = ReadRequest(1, 0x0000);  // 01 03 00 00 00 01 84 0A
// Station 1, function 03, byte count 2, then the word 00 EB.
const ByteArray kReadReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
// A write's reply is the same frame as its request, which is what makes an echo ambiguous for
// writes.
const ByteArray kWrite = WriteRequest(1, 0x0003, 0x0002);
// Function 03 with its top bit set, and exception code 02.
const ByteArray kException = WithCrc({0x01, 0x83, 0x02});

TEST(SplitEcho, DropsTheRequestInFrontOfAGoodReply) {
  const struct {
    const char* what;
    ByteArray sent, reply;
  } rows[] = {
      {"read", kRead, kReadReply},
      {"write: the reply repeats the request", kWrite, kWrite},
      {"exception reply", kRead, kException},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const ByteArray received = Join(r.sent, r.reply);
    const EchoSplit split = SplitEcho(received, r.sent);
    // HasEcho is true only when a copy of sent was found at the start and removed.
    ASSERT_TRUE(split.HasEcho());
    EXPECT_EQ(Of(split.echo), r.sent);
    EXPECT_EQ(Of(split.reply), r.reply);
  }
}

TEST(SplitEcho, LeavesEveryOtherFrameWhole) {
  ByteArray bad_reply = kReadReply;
  bad_reply[4] ^= 0x01;
  // almost differs from kRead in one byte, so it begins like the request without being a copy of
  // it.
  ByteArray almost = kRead;
  almost[5] ^= 0x01;
  const struct {
    const char* what;
    ByteArray received, sent;
  } rows[] = {
      {"no echo: the reply alone", kReadReply, kRead},
      {"echo, but the rest fails its CRC", Join(kRead, bad_reply), kRead},
      {"echo followed by a trailing byte", Join(Join(kRead, kReadReply), {0x55}), kRead},
      {"a frame that only begins like the request", Join(almost, kReadReply), kRead},
      {"the write's reply alone looks like its echo", kWrite, kWrite},
      {"shorter than the request", ByteArray(kRead.begin(), kRead.begin() + 4), kRead},
      {"nothing sent yet", Join(kRead, kReadReply), {}},
      {"nothing received", {}, kRead},
  };
  // In every row nothing is removed: reply holds all received bytes, including any prefix that
  // looks like the echo.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const EchoSplit split = SplitEcho(r.received, r.sent);
    EXPECT_FALSE(split.HasEcho());
    EXPECT_EQ(Of(split.reply), r.received);
  }
}

// The echo and the reply can reach the port object as two bursts; the first is then the
// request alone, which no read's reply can equal (a read's reply has an odd length).
TEST(SplitEcho, AReadRequestAloneIsAllEcho) {
  // The same bytes as the write case above, but a read request alone is split off as echo with an
  // empty reply.
  const EchoSplit split = SplitEcho(kRead, kRead);
  EXPECT_TRUE(split.HasEcho());
  EXPECT_EQ(Of(split.echo), kRead);
  EXPECT_TRUE(split.reply.empty());
}


// Stray bytes a floating line reads as a driver switches on: dropped only where the frame
// would otherwise be lost, and only in front of a frame that answers the request.
TEST(SplitReceived, DropsStrayBytesInFrontOfAnAnswer) {
  // 00 and FF are the only stray values tried. Rows place them before the echo, between the echo
  // and the reply, or on both sides.
  const ByteArray k00 = {0x00};
  const ByteArray kFF = {0xFF};
  const ByteArray kStation0Read = ReadRequest(0, 0x0000);
  const struct {
    const char* what;
    ByteArray sent, stray, echo, echo_stray, reply;
  } rows[] = {
      {"00 in front of a read reply", kRead, k00, {}, {}, kReadReply},
      {"FF in front of a read reply", kRead, kFF, {}, {}, kReadReply},
      {"two stray bytes", kRead, {0x00, 0xFF}, {}, {}, kReadReply},
      {"in front of an exception", kRead, k00, {}, {}, kException},
      {"in front of a write's copy of the request", kWrite, k00, {}, {}, kWrite},
      {"any station answers a request to station 0", kStation0Read, k00, {}, {}, kReadReply},
      {"in front of the echo", kRead, k00, kRead, {}, kReadReply},
      {"in front of an echo alone", kRead, kFF, kRead, {}, {}},
      {"between the echo and the reply", kRead, {}, kRead, k00, kReadReply},
      {"on both sides of the echo", kRead, kFF, kRead, k00, kReadReply},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The pieces are joined in line order: stray, echo, echo_stray, reply. Any of them may be
    // empty.
    const ByteArray received = Join(Join(Join(r.stray, r.echo), r.echo_stray), r.reply);
    const ReceivedSplit split = SplitReceived(received, r.sent);
    EXPECT_TRUE(split.HasStray());
    EXPECT_EQ(Of(split.stray), r.stray);
    EXPECT_EQ(Of(split.echo), r.echo);
    EXPECT_EQ(Of(split.echo_stray), r.echo_stray);
    EXPECT_EQ(Of(split.reply), r.reply);
  }
}

TEST(SplitReceived, LeavesWhatItCannotMendAsSplitEchoLeavesIt) {
  ByteArray bad_reply = kReadReply;
  bad_reply[4] ^= 0x01;
  // These replies pass their CRC but differ from kRead's answer in station or function, so
  // dropping a leading 00 would not leave an answer to the request.
  const ByteArray other_station = WithCrc({0x02, 0x03, 0x02, 0x00, 0xEB});
  const ByteArray other_function = WithCrc({0x01, 0x04, 0x02, 0x00, 0xEB});
  // A reply from station FF begins with a byte that looks stray; when the request went to FF, that
  // byte must stay as the start of the reply.
  const ByteArray station_ff_reply = WithCrc({0xFF, 0x03, 0x02, 0x00, 0xEB});
  const struct {
    const char* what;
    ByteArray received, sent;
  } rows[] = {
      {"a good reply alone", kReadReply, kRead},
      {"a reply whose first byte is FF: its own station", station_ff_reply, ReadRequest(0xFF, 0)},
      {"stray byte, then a reply that fails its CRC", Join({0x00}, bad_reply), kRead},
      {"another byte than 00 or FF in front", Join({0x55}, kReadReply), kRead},
      {"a stray byte in front of another station's reply", Join({0x00}, other_station), kRead},
      {"a stray byte in front of another function", Join({0x00}, other_function), kRead},
      {"more stray bytes than a turn-around gives", Join(ByteArray(kMaxStrayBytes + 1, 0x00),
                                                         kReadReply), kRead},
      {"a stray byte after the reply", Join(kReadReply, {0x00}), kRead},
      {"nothing sent yet", Join({0x00}, kReadReply), {}},
      {"stray bytes alone", {0x00, 0x00}, kRead},
  };
  // One row has kMaxStrayBytes + 1 zero bytes, so the number of leading bytes is bounded as well
  // as their values.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const ReceivedSplit split = SplitReceived(r.received, r.sent);
    // SplitEcho is the baseline: when nothing is mended, both functions must agree on the echo and
    // the reply.
    const EchoSplit plain = SplitEcho(r.received, r.sent);
    EXPECT_FALSE(split.HasStray());
    EXPECT_EQ(Of(split.echo), Of(plain.echo));
    EXPECT_EQ(Of(split.reply), Of(plain.reply));
  }
}

// Whatever SplitEcho splits, SplitReceived splits the same way, stray bytes or not.
TEST(SplitReceived, AnEchoSplitEchoFindsIsNeverMended) {
  const ByteArray received = Join(kRead, kReadReply);
  // A clean echo followed by a reply is split as SplitEcho splits it, so no stray field is filled.
  const ReceivedSplit split = SplitReceived(received, kRead);
  EXPECT_FALSE(split.HasStray());
  EXPECT_EQ(Of(split.echo), kRead);
  EXPECT_EQ(Of(split.reply), kReadReply);
}

}  // namespace
}  // namespace tqm
