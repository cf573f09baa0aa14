#include "protocol/echo.h"

#include <gtest/gtest.h>

#include "protocol/codec.h"
#include "protocol/frames.h"

namespace tqm {
namespace {

ByteArray Join(const ByteArray& a, const ByteArray& b) {
  ByteArray out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

ByteArray Of(std::span<const uint8_t> s) {
  return ByteArray(s.begin(), s.end());
}

const ByteArray kRead = ReadRequest(1, 0x0000);  // 01 03 00 00 00 01 84 0A
const ByteArray kReadReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
const ByteArray kWrite = WriteRequest(1, 0x0003, 0x0002);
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
    ASSERT_TRUE(split.HasEcho());
    EXPECT_EQ(Of(split.echo), r.sent);
    EXPECT_EQ(Of(split.reply), r.reply);
  }
}

TEST(SplitEcho, LeavesEveryOtherFrameWhole) {
  ByteArray bad_reply = kReadReply;
  bad_reply[4] ^= 0x01;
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
  const EchoSplit split = SplitEcho(kRead, kRead);
  EXPECT_TRUE(split.HasEcho());
  EXPECT_EQ(Of(split.echo), kRead);
  EXPECT_TRUE(split.reply.empty());
}

}  // namespace
}  // namespace tqm
