/*
 * Checks request building and reply checking for function 03 (read registers) and function 06
 * (write one register). Requests are compared byte for byte with hand-written frames, and the
 * register of every parameter in the table is sent through ReadRequest. CheckReply returns either
 * a CheckedReply carrying the 16-bit word or a ReplyProblem that names one fault, with a text and,
 * for exception replies, the exception code.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include "protocol/parameters.h"

namespace tqm {
namespace {

// Frames written out by hand; the CRCs were computed with pymodbus's computeCRC, not with
// this project's codec.
TEST(Frames, RequestsCarryStationFunctionRegisterAndCrc) {
  // The layout is station, function, register high then low, count or value high then low, and
  // finally the CRC with its low byte first.
  EXPECT_EQ(GetHEXString(ReadRequest(0x11, 0x0000)), "11 03 00 00 00 01 86 9A");
  EXPECT_EQ(GetHEXString(ReadRequest(0x11, 0x010E)), "11 03 01 0E 00 01 E6 A5");
  EXPECT_EQ(GetHEXString(WriteRequest(0x11, 0x0004, 0xFFF1)), "11 06 00 04 FF F1 4A EF");
  EXPECT_EQ(GetHEXString(WriteRequest(0x11, 0x0109, 0xA55A)), "11 06 01 09 A5 5A A1 CF");
  // The search probe: five registers from 0 at the broadcast address.
  EXPECT_EQ(GetHEXString(ReadRequest(0x00, 0x0000, 5)),
            GetHEXString(*MakeRequestFrame("00 03 00 00 00 05")));
  // RequestBody is the frame without its CRC.
  EXPECT_EQ(GetHEXString(RequestBody(0x01, Function::WriteRegister, 0x021C, 0x0357)),
            "01 06 02 1C 03 57");
}

TEST(Frames, RequestsForEveryParameterUseItsRegister) {
  for (const Parameter& param : Parameters()) {
    SCOPED_TRACE(param.id);
    const ByteArray frame = ReadRequest(7, param.reg);
    ASSERT_EQ(frame.size(), 8u);
    // Bytes 2 and 3 read big-endian give the register back; for example, 0x010E is 1 * 256 + 14 =
    // 270.
    EXPECT_EQ(frame[2] * 256 + frame[3], param.reg);
    EXPECT_TRUE(CheckCRC(frame, 8));
  }
}

// Appends the CRC so that the cases below spell out only the body.
ByteArray Framed(ByteArray body) {
  return WithCrc(std::move(body));
}

TEST(Frames, CheckReplyAcceptsTheAnswerToItsRequest) {
  // Read of register 0 at station 1: 23.5 °C.
  const ReplyCheck read =
      CheckReply(Framed({0x01, 0x03, 0x02, 0x00, 0xEB}), 1, Function::ReadRegisters, 0x0000);
  ASSERT_TRUE(std::holds_alternative<CheckedReply>(read));
  // The word is the two bytes after the byte count, high byte first: 00 EB is 235.
  EXPECT_EQ(std::get<CheckedReply>(read).word, 0x00EB);
  // A write's reply is its echo.
  const ReplyCheck write = CheckReply(Framed({0x01, 0x06, 0x00, 0x04, 0xFF, 0xF1}), 1,
                                      Function::WriteRegister, 0x0004, 0xFFF1);
  ASSERT_TRUE(std::holds_alternative<CheckedReply>(write));
  // For a write, the word returned is the echoed value.
  EXPECT_EQ(std::get<CheckedReply>(write).word, 0xFFF1);
}

TEST(Frames, CheckReplyNamesEveryFault) {
  ByteArray damaged = Framed({0x01, 0x03, 0x02, 0x00, 0xEB});
  // Flipping a data bit keeps the length but breaks the CRC.
  damaged[4] ^= 0x01;
  struct Case {
    const char* what;
    ByteArray reply;
    Function function;
    ReplyFault fault;
  } cases[] = {
      {"empty", {}, Function::ReadRegisters, ReplyFault::TooShort},
      {"four bytes", {0x01, 0x03, 0x02, 0x00}, Function::ReadRegisters, ReplyFault::TooShort},
      {"damaged", damaged, Function::ReadRegisters, ReplyFault::BadCrc},
      {"station 2", Framed({0x02, 0x03, 0x02, 0x00, 0xEB}), Function::ReadRegisters,
       ReplyFault::WrongStation},
      {"function 04", Framed({0x01, 0x04, 0x02, 0x00, 0xEB}), Function::ReadRegisters,
       ReplyFault::WrongFunction},
      {"write's echo to a read", Framed({0x01, 0x06, 0x00, 0x04, 0xFF, 0xF1}),
       Function::ReadRegisters, ReplyFault::WrongFunction},
      {"byte count 4", Framed({0x01, 0x03, 0x04, 0x00, 0xEB, 0x00, 0x00}), Function::ReadRegisters,
       ReplyFault::WrongLength},
      {"short echo", Framed({0x01, 0x06, 0x00, 0x04, 0xFF}), Function::WriteRegister,
       ReplyFault::WrongLength},
      {"echo of another value", Framed({0x01, 0x06, 0x00, 0x04, 0xFF, 0xF2}),
       Function::WriteRegister, ReplyFault::WrongEcho},
      {"echo of another register", Framed({0x01, 0x06, 0x00, 0x05, 0xFF, 0xF1}),
       Function::WriteRegister, ReplyFault::WrongEcho},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case is checked against station 1, register 4 and value FFF1, so each bad reply
    // differs from the expected one in a single respect.
    const ReplyCheck check = CheckReply(c.reply, 1, c.function, 0x0004, 0xFFF1);
    ASSERT_TRUE(std::holds_alternative<ReplyProblem>(check));
    // The fault is printed on failure to show which check fired first; for example, a write's echo
    // sent to a read is reported as the wrong function, not the wrong length.
    EXPECT_EQ(std::get<ReplyProblem>(check).fault, c.fault) << std::get<ReplyProblem>(check).text;
    EXPECT_FALSE(std::get<ReplyProblem>(check).text.empty());
  }
}

TEST(Frames, ExceptionRepliesCarryCodeAndMeaning) {
  // 0x86 is function 06 with its top bit set, which marks an exception; 03 is its code.
  const ReplyCheck check =
      CheckReply(Framed({0x01, 0x86, 0x03}), 1, Function::WriteRegister, 0x0004, 0x0100);
  ASSERT_TRUE(std::holds_alternative<ReplyProblem>(check));
  const auto& problem = std::get<ReplyProblem>(check);
  EXPECT_EQ(problem.fault, ReplyFault::Exception);
  EXPECT_EQ(problem.exception_code, 0x03);
  // The text gives the code as two hex digits, followed by the name from ExceptionName in
  // brackets.
  EXPECT_EQ(problem.text, "exception 03 (illegal data value)");

  EXPECT_EQ(ExceptionName(0x01), "illegal function");
  EXPECT_EQ(ExceptionName(0x02), "illegal data address");
  EXPECT_EQ(ExceptionName(0x06), "server device busy");
  // Codes without a name, such as 07 and FF, share one fallback text.
  EXPECT_EQ(ExceptionName(0x07), "unknown exception");
  EXPECT_EQ(ExceptionName(0xFF), "unknown exception");
}

}  // namespace
}  // namespace tqm
