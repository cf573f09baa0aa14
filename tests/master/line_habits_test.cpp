// What real lines do to a reply, and how the exchange lives with it, on virtual time: stray
// bytes of an unbiased line around a reply, a USB adapter's bursts and latency, modules that
// need a longer idle gap before a request.

#include <gtest/gtest.h>

#include "fake_line.h"
#include "master/exchange.h"
#include "protocol/frames.h"

namespace tqm::master {
namespace {

constexpr LinkSettings k9600{};
const ByteArray kReply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});  // station 1: 23.5 °C

ByteArray Join(std::initializer_list<ByteArray> parts) {
  ByteArray out;
  for (const ByteArray& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

ByteArray Flipped(ByteArray frame) {
  frame.back() ^= 0x01;
  return frame;
}

// Where the reply lies in the bytes received so far, position by position.
TEST(LocateReply, SlidesToWhereStationFunctionAndCrcAgree) {
  using State = ReplySpot::State;
  const ByteArray request = ReadRequest(1, 0);
  const ByteArray other = WithCrc({0x2A, 0x03, 0x02, 0x01, 0x02});  // station 42
  const struct {
    const char* name;
    ByteArray received;
    uint8_t station;
    State state;
    std::size_t echo, start, length;
  } rows[] = {
      {"nothing yet", {}, 1, State::Waiting, 0, 0, 0},
      {"a whole reply", kReply, 1, State::Complete, 0, 0, 7},
      {"a stray 00 in front", Join({{0x00}, kReply}), 1, State::Complete, 0, 1, 7},
      {"a stray FF in front", Join({{0xFF}, kReply}), 1, State::Complete, 0, 1, 7},
      {"two stray bytes in front", Join({{0x00, 0xFF}, kReply}), 1, State::Complete, 0, 2, 7},
      {"a stray byte behind", Join({kReply, {0x00}}), 1, State::Complete, 0, 0, 7},
      {"a stray byte alone: the reply is still due", {0x00}, 1, State::Waiting, 0, 1, 0},
      {"a reply begun behind a stray byte", {0x00, 0x01, 0x03, 0x02}, 1, State::Waiting, 0, 1, 7},
      {"station and function, no byte count yet", {0x00, 0x01, 0x03}, 1, State::Waiting, 0, 1, 0},
      {"a false start (01 03 01 ...) before the reply", Join({{0x01, 0x03, 0x01}, kReply}), 1,
       State::Complete, 0, 3, 7},
      {"the echo, a stray byte, the reply", Join({request, {0x00}, kReply}), 1, State::Complete, 8,
       9, 7},
      {"part of the echo: not framed yet", ByteArray(request.begin(), request.begin() + 5), 1,
       State::Waiting, 0, 0, 0},
      {"a damaged reply", Flipped(kReply), 1, State::Damaged, 0, 0, 7},
      {"a damaged reply behind a stray byte", Join({{0x00}, Flipped(kReply)}), 1, State::Damaged, 0,
       1, 7},
      {"a whole reply behind a damaged one", Join({Flipped(kReply), kReply}), 1, State::Complete, 0,
       7, 7},
      {"an exception behind a stray byte", Join({{0x00}, WithCrc({0x01, 0x83, 0x02})}), 1,
       State::Complete, 0, 1, 5},
      {"another station's reply is not ours", other, 1, State::Waiting, 0, 7, 0},
      {"station 0: any module's reply, behind a stray byte", Join({{0x00}, other}), 0,
       State::Complete, 0, 1, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ReplySpot spot = LocateReply(row.received, request, row.station, Function::ReadRegisters);
    EXPECT_EQ(spot.state, row.state);
    EXPECT_EQ(spot.echo, row.echo);
    EXPECT_EQ(spot.start, row.start);
    EXPECT_EQ(spot.length, row.length);
  }
}

// A write's reply is the copy of its request: it is the reply, never an echo to skip.
TEST(LocateReply, AWritesCopyIsItsReply) {
  const ByteArray request = WriteRequest(1, 7, 3);
  const ReplySpot spot = LocateReply(Join({{0x00}, request}), request, 1, Function::WriteRegister);
  EXPECT_EQ(spot.state, ReplySpot::State::Complete);
  EXPECT_EQ(spot.echo, 0u);
  EXPECT_EQ(spot.start, 1u);
}

struct Logged {
  Direction direction;
  ByteArray bytes;
};

class Habits : public ::testing::Test {
 protected:
  Exchange Make(ExchangeOptions options = {}) {
    return Exchange(line_, k9600, options, [this](Direction d, std::span<const uint8_t> bytes) {
      log_.push_back({d, ByteArray(bytes.begin(), bytes.end())});
    });
  }
  std::vector<ByteArray> Logs(Direction d) const {
    std::vector<ByteArray> out;
    for (const Logged& l : log_) {
      if (l.direction == d) out.push_back(l.bytes);
    }
    return out;
  }
  FakeLine line_{k9600};
  std::vector<Logged> log_;
};

TEST_F(Habits, StrayBytesAroundAReplyAreDroppedCountedAndShown) {
  line_.answer = [](const ByteArray&) { return Join({{0x00}, kReply, {0xFF}}); };
  Exchange exchange = Make();
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_EQ(std::get<Reply>(result).frame, kReply);
  EXPECT_EQ(std::get<Reply>(result).word, 235);
  EXPECT_EQ(std::get<Reply>(result).dropped, 1u);  // the FF behind it is still on its way
  EXPECT_EQ(line_.requests.size(), 1u);            // no retry
  EXPECT_EQ(Logs(Direction::Received), std::vector<ByteArray>{kReply});
  EXPECT_EQ(Logs(Direction::Dropped), std::vector<ByteArray>{ByteArray{0x00}});
}

// The stray byte behind a reply comes after the reply was taken; it is dropped before the
// next request and does not spoil that request's reply.
TEST_F(Habits, AStrayByteBehindAReplyDoesNotSpoilTheNext) {
  line_.timed_answer = [](const ByteArray&) {
    return std::vector<FakeLine::Piece>{{0, kReply}, {500, {0x00}}};
  };
  Exchange exchange = Make({std::nullopt, 0});
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ExchangeResult result = exchange.Read(1, 0);
    ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
    EXPECT_EQ(std::get<Reply>(result).dropped, 0u);
  }
  EXPECT_EQ(Logs(Direction::Dropped).size(), 2u);  // before the second and the third request
}

// A module whose stray byte comes as our driver lets go, long before its own reply: the
// stray byte does not end the wait.
TEST_F(Habits, AStrayByteLongBeforeTheReplyDoesNotEndTheWait) {
  line_.timed_answer = [](const ByteArray&) {
    return std::vector<FakeLine::Piece>{{0, {0x00}}, {40'000, kReply}};
  };
  Exchange exchange = Make({std::nullopt, 0});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_EQ(std::get<Reply>(result).dropped, 1u);
}

// Bytes held by a USB adapter come late and at once; a reply with a pause inside comes in two
// bursts 16 ms apart. Neither ends a reply of known length early.
TEST_F(Habits, UsbBurstsAndGapsNeverEndAReplyEarly) {
  line_.usb_latency = 16'000;
  line_.timed_answer = [](const ByteArray&) {
    const ByteArray head(kReply.begin(), kReply.begin() + 3);
    const ByteArray tail(kReply.begin() + 3, kReply.end());
    return std::vector<FakeLine::Piece>{{0, head}, {25'000, tail}};
  };
  Exchange exchange = Make({std::nullopt, 0});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  const Micros reply_end =
      FrameTime(k9600, 8) + FakeLine::kTurnaround + FrameTime(k9600, 7) + 25'000;
  EXPECT_EQ(line_.clock.now, reply_end + 16'000);  // taken with the second burst
}

// A long frame comes in packets of 62 bytes: the exchange waits for all of them before it
// judges the frame (here one whose byte count is wrong for the request: a whole frame, not
// an incomplete one).
TEST_F(Habits, AFrameLongerThanAUsbPacketIsTakenWhole) {
  line_.usb_latency = 16'000;
  ByteArray long_frame{0x01, 0x03, 100};
  long_frame.resize(3 + 100, 0x11);
  long_frame = WithCrc(long_frame);
  line_.answer = [&long_frame](const ByteArray&) { return long_frame; };
  Exchange exchange = Make({std::nullopt, 0});
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
  EXPECT_NE(std::get<ExchangeError>(result).text.find("wrong length"), std::string::npos)
      << std::get<ExchangeError>(result).text;
  EXPECT_EQ(Logs(Direction::Received).front().size(), long_frame.size());
}

// A reply that starts just before the timeout keeps its own time to finish, so a short
// timeout (a scan's) does not cut it and call it damaged.
TEST_F(Habits, AReplyInProgressIsNotCutByTheTimeout) {
  line_.timed_answer = [](const ByteArray&) {
    return std::vector<FakeLine::Piece>{{23'000, kReply}};
  };
  Exchange exchange = Make({36, 0});
  // The reply's first byte is in 35.4 ms after the request was handed over, its last 6 ms
  // after the timeout.
  const ExchangeResult result = exchange.Read(1, 0);
  ASSERT_TRUE(std::holds_alternative<Reply>(result)) << std::get<ExchangeError>(result).text;
  EXPECT_GT(line_.clock.now, 36'000);
}

TEST_F(Habits, TheGapAskedForComesBeforeEachRequestButNeverLessThanTheSilence) {
  for (const int gap_ms : {0, 1, 30}) {
    SCOPED_TRACE(gap_ms);
    FakeLine line(k9600);
    line.answer = [](const ByteArray&) { return kReply; };
    Exchange exchange(line, k9600, {std::nullopt, 0, gap_ms});
    ASSERT_TRUE(std::holds_alternative<Reply>(exchange.Read(1, 0)));
    const Micros reply_end = line.clock.now;
    ASSERT_TRUE(std::holds_alternative<Reply>(exchange.Read(1, 0)));
    const Micros gap = std::max(InterFrameSilence(k9600), Micros{gap_ms} * 1000);
    EXPECT_EQ(line.requests[1].at, reply_end + gap);
    EXPECT_EQ(exchange.Gap(), gap);
  }
}

// Damaged replies keep their names behind stray bytes, and a reply that never comes whole
// says how much came.
TEST_F(Habits, DamageIsNamedBehindStrayBytes) {
  const struct {
    const char* name;
    ByteArray reply;
    const char* says;
  } rows[] = {
      {"bad CRC", Join({{0x00}, Flipped(kReply)}), "bad CRC"},
      {"incomplete", {0x00, 0x01, 0x03, 0x02, 0x00}, "incomplete reply (4 of 7 bytes)"},
      {"stray bytes only", {0x00, 0xFF}, "reply of unexpected shape: 00 FF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeLine line(k9600);
    line.answer = [&row](const ByteArray&) { return row.reply; };
    Exchange exchange(line, k9600, {std::nullopt, 1});
    const ExchangeResult result = exchange.Read(1, 0);
    ASSERT_TRUE(std::holds_alternative<ExchangeError>(result));
    EXPECT_EQ(std::get<ExchangeError>(result).fault, ExchangeFault::Corrupt);
    EXPECT_NE(std::get<ExchangeError>(result).text.find(row.says), std::string::npos)
        << std::get<ExchangeError>(result).text;
    EXPECT_EQ(line.requests.size(), 2u);  // retried
  }
}

}  // namespace
}  // namespace tqm::master
