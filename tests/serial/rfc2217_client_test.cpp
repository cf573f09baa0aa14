// The RFC 2217 client on bytes: offers, settings after the option is agreed, data held
// until the settings are acknowledged, 0xFF doubled out and undoubled in, commands taken
// out of the received data however the bytes are split.
#include "serial/rfc2217_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tqm {
namespace {

ByteArray Hex(const std::string& text) {
  return GetByteArrForHexString(text, " ").value();
}
std::string Text(const ByteArray& bytes) {
  return GetHEXString(bytes);
}

// What ser2net 4 sends on a new Telnet connection with RFC 2217 (recorded): among others
// WILL ECHO, which a client answers with DONT, and DO COM-PORT-OPTION.
const ByteArray kSer2netGreeting =
    Hex("FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C FF FA 2C 6B 00 FF F0");

const std::string kSettings19200 =
    "FF FA 2C 01 00 00 4B 00 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 FF FA 2C 04 01 FF F0";
const ByteArray kAcks19200 = Hex(
    "FF FA 2C 65 00 00 4B 00 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 FF FA 2C 68 01 FF F0");

class Rfc2217ClientTest : public ::testing::Test {
 protected:
  Rfc2217ClientTest() : client([this](std::string_view s) { log.emplace_back(s); }) {}

  // A client past the greeting, asked for 19200 8N1, its settings on the wire.
  void Negotiated() {
    client.Start();
    client.SetLine({19200, 8, ComParity::None, ComStopSize::One});
    client.TakeOutgoing();
    EXPECT_TRUE(client.Receive(kSer2netGreeting).empty());
    ASSERT_NE(Text(client.TakeOutgoing()).find(kSettings19200), std::string::npos);
  }

  std::vector<std::string> log;
  Rfc2217Client client;
};

TEST_F(Rfc2217ClientTest, OffersBinarySuppressGoAheadAndTheComPortOption) {
  client.Start();
  EXPECT_EQ(Text(client.TakeOutgoing()), "FF FB 00 FF FB 03 FF FB 2C FF FD 00 FF FD 03");
  EXPECT_EQ(client.ComPortOption(), Rfc2217Client::OptionState::Offered);
}

TEST_F(Rfc2217ClientTest, SettingsWaitForTheOptionAndDataForTheirAcknowledgement) {
  client.Start();
  client.SetLine({19200, 8, ComParity::None, ComStopSize::One});
  client.SetControl(ComControl::DtrOn);
  client.TakeOutgoing();
  EXPECT_EQ(client.Write(Hex("01 FF 02")), 3u);
  EXPECT_TRUE(client.TakeOutgoing().empty()) << "nothing before the server agrees";
  EXPECT_EQ(client.HeldBytes(), 3u);

  client.Receive(kSer2netGreeting);
  // Answers to the greeting: DONT ECHO (the only offer we refuse), then the settings and
  // the modem-control request; the data stays held.
  EXPECT_EQ(Text(client.TakeOutgoing()), "FF FE 01 " + kSettings19200 + " FF FA 2C 05 08 FF F0");
  EXPECT_EQ(client.ComPortOption(), Rfc2217Client::OptionState::Accepted);
  EXPECT_FALSE(client.LineSettled());

  // Three of four acknowledged: still held. The fourth releases the data, 0xFF doubled.
  const std::size_t last_ack = kAcks19200.size() - 7;
  client.Receive(std::span(kAcks19200).first(last_ack));
  EXPECT_TRUE(client.TakeOutgoing().empty());
  client.Receive(std::span(kAcks19200).subspan(last_ack));
  EXPECT_TRUE(client.LineSettled());
  EXPECT_EQ(Text(client.TakeOutgoing()), "01 FF FF 02");
  EXPECT_EQ(client.HeldBytes(), 0u);
  // No acknowledgement of DTR came: no modem lines, and no reason to hold anything.
  EXPECT_FALSE(client.ModemControlAcknowledged());
  EXPECT_EQ(client.Write(Hex("FF")), 1u);
  EXPECT_EQ(Text(client.TakeOutgoing()), "FF FF");

  client.Receive(Hex("FF FA 2C 69 08 FF F0"));
  EXPECT_TRUE(client.ModemControlAcknowledged());
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(Rfc2217ClientTest, ReceivedDataLosesCommandsAndDoubledFfWhereverTheBytesSplit) {
  ASSERT_NO_FATAL_FAILURE(Negotiated());
  client.Receive(kAcks19200);
  client.TakeOutgoing();
  // Data, a doubled FF, a notification, NOP, GA, data.
  const ByteArray stream = Hex("01 FF FF 02 FF FA 2C 6B 00 FF F0 FF F1 03 FF F9 04");
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    ByteArray data = client.Receive(std::span(stream).first(split));
    const ByteArray rest = client.Receive(std::span(stream).subspan(split));
    data.insert(data.end(), rest.begin(), rest.end());
    EXPECT_EQ(Text(data), "01 FF 02 03 04");
  }
  EXPECT_TRUE(client.TakeOutgoing().empty());
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(Rfc2217ClientTest, AnAcknowledgementOfAnotherValueIsARefusal) {
  ASSERT_NO_FATAL_FAILURE(Negotiated());
  client.Receive(Hex("FF FA 2C 65 00 00 25 80 FF F0"));  // 9600
  EXPECT_NE(client.Refusal().find("波特率 19200"), std::string::npos) << client.Refusal();
  EXPECT_NE(client.Refusal().find("9600"), std::string::npos) << client.Refusal();
  client.Receive(std::span(kAcks19200).subspan(10));
  EXPECT_FALSE(client.LineSettled());
  client.Write(Hex("01"));
  EXPECT_TRUE(client.TakeOutgoing().empty()) << "no data at a rate the module does not use";
}

TEST_F(Rfc2217ClientTest, AChangeSendsOnlyWhatChangedAndOnlyTheLastAnswerCounts) {
  ASSERT_NO_FATAL_FAILURE(Negotiated());
  client.Receive(kAcks19200);
  client.SetLine({19200, 8, ComParity::None, ComStopSize::One});
  EXPECT_TRUE(client.TakeOutgoing().empty()) << "nothing changed";

  client.SetLine({9600, 8, ComParity::Even, ComStopSize::One});
  client.SetLine({2400, 8, ComParity::Even, ComStopSize::One});
  EXPECT_EQ(Text(client.TakeOutgoing()),
            "FF FA 2C 01 00 00 25 80 FF F0 FF FA 2C 03 03 FF F0 FF FA 2C 01 00 00 09 60 FF F0");
  client.Write(Hex("01"));
  client.Receive(Hex("FF FA 2C 65 00 00 25 80 FF F0 FF FA 2C 67 03 FF F0"));
  EXPECT_TRUE(client.Refusal().empty()) << "9600 answers the first of two requests";
  EXPECT_TRUE(client.TakeOutgoing().empty());
  client.Receive(Hex("FF FA 2C 65 00 00 09 60 FF F0"));
  EXPECT_TRUE(client.LineSettled());
  EXPECT_EQ(Text(client.TakeOutgoing()), "01");
}

TEST_F(Rfc2217ClientTest, NegotiationAnswersRefuseWhatWeDoNotSpeakAndNeverEcho) {
  client.Start();
  client.TakeOutgoing();
  // DO TERMINAL-TYPE, WILL ECHO: refused. DO BINARY (we offered it): no answer. A second
  // DO SGA: no answer. WONT SGA after it was on: acknowledged with DONT.
  client.Receive(Hex("FF FD 18 FF FB 01 FF FD 00 FF FD 03 FF FD 03 FF FB 03 FF FC 03"));
  EXPECT_EQ(Text(client.TakeOutgoing()), "FF FC 18 FF FE 01 FF FE 03");
}

TEST_F(Rfc2217ClientTest, AServerWithoutTheOptionIsRecognised) {
  client.Start();
  client.SetLine({9600, 8, ComParity::None, ComStopSize::One});
  client.TakeOutgoing();
  client.Receive(Hex("FF FE 2C"));
  EXPECT_EQ(client.ComPortOption(), Rfc2217Client::OptionState::Refused);
  client.SetControl(ComControl::RtsOn);
  EXPECT_TRUE(client.TakeOutgoing().empty()) << "no settings, no control, no WONT echo";
  EXPECT_FALSE(client.LineSettled());
}

TEST_F(Rfc2217ClientTest, OversizedOrStrayMessagesAreDroppedWithANoteAndParsingGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Negotiated());
  ByteArray stream = Hex("FF FA 2C 64");  // a signature far too long
  stream.insert(stream.end(), 500, 'x');
  const ByteArray tail = Hex("FF F0 05 FF FA 2C 65 00 FF F0 FF FA 2C 01 FF F0 06");
  stream.insert(stream.end(), tail.begin(), tail.end());
  EXPECT_EQ(Text(client.Receive(stream)), "05 06");
  EXPECT_EQ(log.size(), 3u) << "too long, malformed baud acknowledgement, client command";
  client.Receive(kAcks19200);
  EXPECT_TRUE(client.LineSettled()) << "dropped messages change no setting";
}

TEST_F(Rfc2217ClientTest, HeldDataIsBounded) {
  client.Start();
  const ByteArray big(Rfc2217Client::kMaxHeldBytes + 10, 0x55);
  EXPECT_EQ(client.Write(big), Rfc2217Client::kMaxHeldBytes);
  EXPECT_EQ(client.Write(Hex("01")), 0u);
  EXPECT_EQ(client.HeldBytes(), Rfc2217Client::kMaxHeldBytes);
  EXPECT_FALSE(log.empty());
}

}  // namespace
}  // namespace tqm
