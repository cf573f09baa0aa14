/*
 * Checks how Transmitter plans a frame as timed pieces on the line. Plan takes the bytes, who
 * sends them, the line settings and a start time, and returns pieces with a time for each byte and
 * the time the line is free again. The transmitter's FreeAt matches that time after a Plan, and a
 * later frame waits for it. A turnaround fixed at 3 ms makes every expected time exact.
 */
#include "sim/transmitter.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace tqm::sim {
namespace {

using test::Bytes;
using test::Framed;

constexpr Nanos kMs = kNanosPerMs;
const LineSettings k9600{9600, Parity::None, StopBits::One};
const Nanos kChar = CharacterTime(k9600);

// Joins the pieces in order and drops their times, so a test can compare content alone.
ByteArray AllBytes(const Transmission& plan) {
  ByteArray all;
  for (const TimedPiece& piece : plan.pieces)
    all.insert(all.end(), piece.bytes.begin(), piece.bytes.end());
  return all;
}

struct Fixture {
  explicit Fixture(const HardwareHabits& habits, const Faults& faults = {})
      : transmitter(faults, LineTiming{.turnaroundMinMs = 3, .turnaroundMaxMs = 3}, habits, draws) {
  }
  LineFaults draws{LineNoise{}};
  Transmitter transmitter;
};

TEST(Transmitter, AStrayByteGoesInFrontOfEveryFrameAModuleSends) {
  const ByteArray reply = Framed("03 03 02 00 EB");
  for (const uint8_t stray : {uint8_t{0x00}, uint8_t{0xFF}}) {
    SCOPED_TRACE(int{stray});
    Fixture f({.strayByte = stray});
    ByteArray expected = {stray};
    expected.insert(expected.end(), reply.begin(), reply.end());
    // The stray byte goes before frames from Reply, WriteReply and Module; the Adapter case below
    // gets none.
    for (const Sender sender : {Sender::Reply, Sender::WriteReply, Sender::Module}) {
      EXPECT_EQ(AllBytes(f.transmitter.Plan(reply, sender, k9600, 0)), expected);
    }
    // The adapter's echo of the request is not the module's driver switching on.
    EXPECT_EQ(AllBytes(f.transmitter.Plan(reply, Sender::Adapter, k9600, 0)), reply);
  }
}

TEST(Transmitter, TheStrayByteTakesTheFirstCharacterAndTheReplyFollowsAtOnce) {
  Fixture f({.strayByte = 0xFF});
  const Transmission plan =
      f.transmitter.Plan(Framed("03 03 02 00 EB"), Sender::Reply, k9600, 100 * kMs);
  ASSERT_EQ(plan.pieces.size(), 1u);
  // The turnaround, then the stray byte, then the reply's seven bytes without a pause.
  EXPECT_EQ(plan.pieces[0].at, CharacterTimes(8, k9600, 103 * kMs, true));
  EXPECT_EQ(plan.pieces[0].bytes.front(), 0xFF);
}

TEST(Transmitter, TheStrayByteComesBeforeTheGarbageOfAFaultyModule) {
  Faults faults;
  faults.garbage = GarbageMode::Before;
  Fixture f({.strayByte = 0x00}, faults);
  const ByteArray all =
      AllBytes(f.transmitter.Plan(Framed("03 03 02 00 EB"), Sender::Reply, k9600, 0));
  // Only the first six bytes are checked: the stray 00, then the five garbage bytes.
  EXPECT_EQ(ByteArray(all.begin(), all.begin() + 6), Bytes("00 FF 7E 00 C3 5A"));
}

TEST(Transmitter, AWriteIsEchoedAfterTheWriteTurnaround) {
  const ByteArray echo = Framed("03 06 00 04 00 05");
  const struct {
    const char* what;
    std::optional<uint32_t> writeTurnaroundMs;
    Sender sender;
    Nanos firstByte;
  } rows[] = {
      {"a read's reply", 80, Sender::Reply, 3 * kMs + kChar},
      {"a write's echo", 80, Sender::WriteReply, 80 * kMs + kChar},
      {"a write's echo at once", 0, Sender::WriteReply, kChar},
      {"a write's echo without the habit", std::nullopt, Sender::WriteReply, 3 * kMs + kChar},
      {"an automatic send", 80, Sender::Module, kChar},
  };
  // A Reply waits the 3 ms turnaround. A WriteReply waits writeTurnaroundMs when it is set (80 or
  // 0) and falls back to 3 ms when it is not. A Module send starts at once. Each first byte lands
  // one kChar after its wait.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Fixture f({.writeTurnaroundMs = row.writeTurnaroundMs});
    const Transmission plan = f.transmitter.Plan(echo, row.sender, k9600, 0);
    EXPECT_EQ(plan.pieces.at(0).at.front(), row.firstByte);
  }
}

TEST(Transmitter, AFrameWaitsForTheOneBeforeIt) {
  Fixture f({});
  const Transmission first = f.transmitter.Plan(Framed("03 03 02 00 EB"), Sender::Reply, k9600, 0);
  EXPECT_EQ(f.transmitter.FreeAt(), first.lineFreeAt);
  const Transmission second =
      f.transmitter.Plan(Framed("07 03 02 00 F1"), Sender::Module, k9600, 0);
  // Though asked for at 0, the second frame starts only when the first leaves the line free. A
  // Module send has no turnaround, so its first byte lands one character after that.
  EXPECT_EQ(second.pieces[0].at.front(), first.lineFreeAt + kChar);
  // Occupy moves FreeAt to the given time, here 50 ms past the second frame's end.
  f.transmitter.Occupy(second.lineFreeAt + 50 * kMs);
  EXPECT_EQ(f.transmitter.FreeAt(), second.lineFreeAt + 50 * kMs);
}

}  // namespace
}  // namespace tqm::sim
