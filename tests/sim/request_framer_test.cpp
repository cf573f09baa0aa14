/*
 * Checks RequestFramer, which is fed bytes with a millisecond timestamp and returns each complete
 * request whose CRC holds, dropping the bytes around it. It joins pieces that arrive within the
 * gap given to its constructor and drops a partial frame after a longer pause or a Reset. It keeps
 * at most kMaxFrame bytes pending. FrameGapMs derives that gap from the baud rate.
 */
#include "sim/request_framer.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tqm::sim {
namespace {

using test::Bytes;
using test::Framed;

ByteArray Join(std::initializer_list<ByteArray> parts) {
  ByteArray all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Comparing hex strings makes a failing row print its frames readably.
std::vector<std::string> Hex(const std::vector<ByteArray>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(GetHEXString(f));
  return out;
}

const ByteArray kRead = Framed("01 03 00 00 00 01");
const ByteArray kWrite = Framed("01 06 00 03 01 03");

TEST(RequestFramer, FindsRequestsInOneBurst) {
  struct Row {
    const char* what;
    ByteArray burst;
    std::vector<ByteArray> frames;
  } rows[] = {
      {"one request", kRead, {kRead}},
      {"garbage in front", Join({Bytes("FF 00 13 37 01"), kRead}), {kRead}},
      {"two requests back to back", Join({kRead, kWrite}), {kRead, kWrite}},
      {"garbage between two requests", Join({kRead, Bytes("AA 55"), kWrite}), {kRead, kWrite}},
      {"a request with a bad CRC", Bytes("01 03 00 00 00 01 84 0B"), {}},
      {"garbage that claims a long write, then a request",
       Join({Bytes("01 10 00 00 00 7F FF"), kRead}),
       {kRead}},
      {"a short request of a function without a body", Framed("01 11"), {Framed("01 11")}},
      {"a write of several registers",
       Framed("01 10 00 04 00 01 02 00 05"),
       {Framed("01 10 00 04 00 01 02 00 05")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh framer with a 5 ms gap gets each whole burst at one instant.
    RequestFramer framer(5);
    EXPECT_EQ(Hex(framer.Feed(row.burst, 100)), Hex(row.frames));
  }
}

TEST(RequestFramer, JoinsPiecesThatComeWithinTheGap) {
  RequestFramer framer(5);
  EXPECT_TRUE(framer.Feed(std::span(kRead).first(3), 100).empty());
  // The rest comes 5 ms later, exactly the gap, and completes the request; the next test shows
  // that 6 ms is too late.
  EXPECT_EQ(Hex(framer.Feed(std::span(kRead).subspan(3), 105)), Hex({kRead}));
  EXPECT_EQ(framer.Pending(), 0u);
}

TEST(RequestFramer, APauseLongerThanTheGapEndsAPartialFrame) {
  RequestFramer framer(5);
  EXPECT_TRUE(framer.Feed(std::span(kRead).first(3), 100).empty());
  // The rest alone is no frame; the next whole request after another pause is.
  EXPECT_TRUE(framer.Feed(std::span(kRead).subspan(3), 106).empty());
  EXPECT_EQ(Hex(framer.Feed(kRead, 200)), Hex({kRead}));
}

TEST(RequestFramer, GarbageByteByByteNeverWedgesIt) {
  RequestFramer framer(5);
  for (int i = 0; i < 40; ++i) {
    // Steps of 37 give a spread of byte values, and a whole request at the same instant must still
    // be found with no pause to resynchronise on.
    const uint8_t b = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_TRUE(framer.Feed(std::span(&b, 1), 100).empty());
  }
  EXPECT_EQ(Hex(framer.Feed(kRead, 100)), Hex({kRead}));
}

TEST(RequestFramer, StaysBoundedUnderAFloodWithoutGaps) {
  RequestFramer framer(5);
  ByteArray flood(10'000);
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<uint8_t>(i * 131 + 7);
  for (int round = 0; round < 5; ++round) {
    framer.Feed(flood, 100);
    // Even with no pause at all, the buffer must stay bounded after each 10000-byte round.
    EXPECT_LE(framer.Pending(), RequestFramer::kMaxFrame);
  }
  EXPECT_EQ(Hex(framer.Feed(kRead, 100)), Hex({kRead}));
}

TEST(RequestFramer, ResetForgetsAPartialFrame) {
  RequestFramer framer(5);
  framer.Feed(std::span(kRead).first(4), 100);
  framer.Reset();
  // Once the first four bytes are forgotten, the remaining bytes alone form no request.
  EXPECT_TRUE(framer.Feed(std::span(kRead).subspan(4), 100).empty());
}

TEST(FrameGap, IsThreeAndAHalfCharactersWithAFloor) {
  // The expected values fit 3.5 characters of 11 bits, rounded up: at 1200 baud that is 32.08 ms,
  // which gives 33. The second argument is the floor, and a rate of 0 gives the floor.
  EXPECT_EQ(FrameGapMs(1200, 2), 33u);  // 32.1 ms
  EXPECT_EQ(FrameGapMs(9600, 2), 5u);   // 4.0 ms
  EXPECT_EQ(FrameGapMs(38400, 5), 5u);  // 1.0 ms, raised to the floor
  EXPECT_EQ(FrameGapMs(0, 5), 5u);
}

}  // namespace
}  // namespace tqm::sim
