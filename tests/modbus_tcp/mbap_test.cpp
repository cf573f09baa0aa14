/*
 * Checks MBAP framing, the 7-byte Modbus TCP header with transaction, protocol id, length and unit
 * followed by the PDU. EncodeAdu builds that frame, and ScanAdu reads one ADU from the front of a
 * stream, reporting Incomplete, Malformed with a problem text, or Complete with the bytes it used.
 * The expected PDU length depends on the function and on whether the bytes are a request or a
 * reply. AduOfRtu and RtuOfAdu convert between CRC'd RTU frames and ADUs. ModbusTcpBridge uses
 * these to wrap outgoing RTU requests and turn reply streams back into RTU frames.
 */
#include "protocol/mbap.h"

#include <gtest/gtest.h>

#include "serial/modbus_tcp_bridge.h"

namespace tqm {
namespace {

using State = AduScan::State;

// The length field counts the unit byte too: a 5-byte PDU plus unit 7 gives length 6, after
// transaction 0x12 0x34 and protocol id 0 0.
TEST(Mbap, AnAduIsItsHeaderAndPduWithTheLengthCountingTheUnit) {
  const Adu adu{0x1234, 7, {0x03, 0x00, 0x00, 0x00, 0x01}};
  EXPECT_EQ(EncodeAdu(adu), (ByteArray{0x12, 0x34, 0, 0, 0, 6, 7, 0x03, 0, 0, 0, 1}));
  const ByteArray bytes = EncodeAdu(adu);
  const AduScan scan = ScanAdu(bytes, AduSide::Request);
  ASSERT_EQ(scan.state, State::Complete);
  EXPECT_EQ(scan.size, bytes.size());
  EXPECT_EQ(scan.adu, adu);
}

// A nullopt length means it can't be told yet, because the byte count hasn't arrived, or the
// function is unknown.
TEST(Mbap, PduLengthByFunctionAndSide) {
  struct Row {
    const char* what;
    ByteArray pdu;
    AduSide side;
    // For example, function 16 with three registers is function, address (2), quantity (2) and
    // byte count 6, which makes 6 + 6 = 12 bytes.
    std::optional<std::size_t> length;
  } rows[] = {
      {"read request", {0x03, 0, 0, 0, 2}, AduSide::Request, 5},
      {"read reply of two registers", {0x03, 4}, AduSide::Reply, 6},
      {"read reply before its byte count", {0x03}, AduSide::Reply, std::nullopt},
      {"write request", {0x06}, AduSide::Request, 5},
      {"write echo", {0x06}, AduSide::Reply, 5},
      {"write of three registers", {0x10, 0, 0, 0, 3, 6}, AduSide::Request, 12},
      {"multiple write before its byte count", {0x10, 0, 0}, AduSide::Request, std::nullopt},
      {"multiple write reply", {0x10}, AduSide::Reply, 5},
      {"an exception reply", {0x83, 0x0B}, AduSide::Reply, 2},
      {"a function not known here", {0x2B, 0x0E}, AduSide::Request, std::nullopt},
      {"nothing at all", {}, AduSide::Request, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(PduLength(r.pdu, r.side), r.length);
  }
}

// An empty problem_part matches any problem text, since find of an empty string returns 0.
TEST(Mbap, StreamsCutShortOrMalformedAreToldApart) {
  struct Row {
    const char* what;
    ByteArray bytes;
    AduSide side;
    State state;
    std::string problem_part;
  } rows[] = {
      {"nothing yet", {}, AduSide::Request, State::Incomplete, ""},
      {"half a header", {0, 1, 0}, AduSide::Request, State::Incomplete, ""},
      {"a header without its PDU", {0, 1, 0, 0, 0, 6, 1}, AduSide::Request, State::Incomplete, ""},
      {"protocol id 1", {0, 1, 0, 1}, AduSide::Request, State::Malformed, "protocol id 1"},
      {"length 1: no function", {0, 1, 0, 0, 0, 1}, AduSide::Request, State::Malformed, "length 1"},
      {"length 255: beyond 260 bytes",
       {0, 1, 0, 0, 0, 255},
       AduSide::Request,
       State::Malformed,
       "length 255"},
      {"a read whose length says 7",
       {0, 1, 0, 0, 0, 7, 1, 0x03},
       AduSide::Request,
       State::Malformed,
       "disagrees with function 3"},
      {"a multiple write whose byte count disagrees",
       {0, 1, 0, 0, 0, 10, 1, 0x10, 0, 0, 0, 1, 2},
       AduSide::Request,
       State::Malformed,
       "disagrees with function 16"},
      {"a reply's byte count against its length",
       {0, 1, 0, 0, 0, 5, 1, 0x03, 4},
       AduSide::Reply,
       State::Malformed,
       "disagrees"},
      {"an unknown function takes its length as given",
       {0, 1, 0, 0, 0, 3, 1, 0x2B, 0x0E},
       AduSide::Request,
       State::Complete,
       ""},
      {"the largest ADU",
       [] {
         // Length 254 means a 253-byte PDU after the unit, so 6 + 254 = 260 bytes in all, the
         // largest accepted; length 255 would need 261.
         ByteArray b{0, 1, 0, 0, 0, 254, 1, 0x2B};
         b.resize(260, 0x55);
         return b;
       }(),
       AduSide::Request, State::Complete, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const AduScan scan = ScanAdu(r.bytes, r.side);
    EXPECT_EQ(scan.state, r.state);
    EXPECT_NE(scan.problem.find(r.problem_part), std::string::npos) << scan.problem;
  }
}

// The first ADU is 6 header bytes, the unit and a 5-byte read PDU, 12 in all, and the second stays
// unread.
TEST(Mbap, OnlyTheFirstAduOfJoinedOnesIsTaken) {
  ByteArray two = EncodeAdu({1, 3, {0x03, 0, 0, 0, 1}});
  const ByteArray second = EncodeAdu({2, 3, {0x06, 0, 4, 0, 15}});
  two.insert(two.end(), second.begin(), second.end());
  const AduScan scan = ScanAdu(two, AduSide::Request);
  ASSERT_EQ(scan.state, State::Complete);
  EXPECT_EQ(scan.size, 12u);
  EXPECT_EQ(scan.adu.transaction, 1);
}

// The RTU station becomes the unit, the CRC is dropped, and the transaction is the one passed in
// (9); RtuOfAdu recomputes the CRC, so the round trip restores the frame byte for byte.
TEST(Mbap, AnRtuFrameTurnsIntoAnAduAndBack) {
  const ByteArray frame = WithCrc({7, 0x03, 0x00, 0x00, 0x00, 0x01});
  const auto adu = AduOfRtu(frame, 9);
  ASSERT_TRUE(adu);
  EXPECT_EQ(*adu, (Adu{9, 7, {0x03, 0, 0, 0, 1}}));
  EXPECT_EQ(RtuOfAdu(*adu), frame);
  ByteArray damaged = frame;
  // Flipping one bit of the address makes the CRC check fail.
  damaged[3] ^= 1;
  EXPECT_FALSE(AduOfRtu(damaged, 9)) << "a frame whose CRC fails is no request";
  EXPECT_FALSE(AduOfRtu(WithCrc({7}), 9)) << "no function";
}

// The client's side: requests out as ADUs, each reply back as the RTU frame the exchange
// frames, however the stream is cut; a late reply to an earlier request is dropped.
TEST(ModbusTcpBridge, RepliesComeBackAsRtuFramesWhateverTheCuts) {
  // The request's two leading bytes hold the transaction id the bridge chose, so the reply is
  // built with that id.
  ModbusTcpBridge bridge;
  const ByteArray request = bridge.Request(WithCrc({7, 0x03, 0x00, 0x00, 0x00, 0x01}));
  ASSERT_EQ(request.size(), 12u);
  const uint16_t id = static_cast<uint16_t>(request[0] << 8 | request[1]);
  const ByteArray reply = EncodeAdu({id, 7, {0x03, 2, 0x00, 0xEB}});
  // Every split point, including empty first and second halves, must give the same single RTU
  // frame across the two Receive calls.
  for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Each cut works on a copy so that every split starts from the same pending request.
    ModbusTcpBridge b2 = bridge;
    ByteArray got = b2.Receive(std::span(reply).first(cut));
    const ByteArray rest = b2.Receive(std::span(reply).subspan(cut));
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, WithCrc({7, 0x03, 2, 0x00, 0xEB}));
    // Zero pending after the matching reply shows the request was settled.
    EXPECT_EQ(b2.Pending(), 0u);
  }
}

// The first reply arrives after the second request was sent; its id no longer matches, so it is
// dropped and counted, and only the second's exception comes out as an RTU frame.
TEST(ModbusTcpBridge, ALateReplyToAnEarlierRequestIsDropped) {
  ModbusTcpBridge bridge;
  const ByteArray first = bridge.Request(WithCrc({7, 0x03, 0x00, 0x00, 0x00, 0x01}));
  const ByteArray second = bridge.Request(WithCrc({7, 0x03, 0x00, 0x05, 0x00, 0x01}));
  ASSERT_NE(first[1], second[1]) << "each request has its own transaction id";
  ByteArray stream =
      EncodeAdu({static_cast<uint16_t>(first[0] << 8 | first[1]), 7, {0x03, 2, 0x00, 0xEB}});
  const ByteArray answer = EncodeAdu(
      {static_cast<uint16_t>(second[0] << 8 | second[1]), 7, {0x83, kGatewayTargetFailed}});
  stream.insert(stream.end(), answer.begin(), answer.end());
  EXPECT_EQ(bridge.Receive(stream), WithCrc({7, 0x83, kGatewayTargetFailed}));
  EXPECT_EQ(bridge.StaleReplies(), 1u);
}

// An RTU reply read as a header has nonzero protocol id bytes, so the scan calls it malformed, and
// the bridge stops for good.
TEST(ModbusTcpBridge, AStreamThatIsNoModbusTcpEndsIt) {
  ModbusTcpBridge bridge;
  (void)bridge.Request(WithCrc({1, 0x03, 0x00, 0x00, 0x00, 0x01}));
  // A raw RTU reply, as a serial device server in raw mode would send.
  EXPECT_TRUE(bridge.Receive(WithCrc({1, 0x03, 2, 0x00, 0xEB})).empty());
  // The problem text remains readable after the failure.
  EXPECT_NE(bridge.Problem().find("not a Modbus TCP reply: protocol id"), std::string::npos)
      << bridge.Problem();
  EXPECT_TRUE(bridge.Receive(EncodeAdu({1, 1, {0x03, 2, 0, 1}})).empty()) << "it stays ended";
  // Before anything is framed, Request checks the RTU frame's CRC.
  EXPECT_TRUE(bridge.Request(ByteArray{1, 0x03, 0, 0, 0, 1, 0, 0}).empty())
      << "a frame whose CRC fails is not sent";
}

}  // namespace
}  // namespace tqm
