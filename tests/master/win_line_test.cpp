// The COM port line's own decisions, run under Windows (Wine here): the port state it sets
// from the line settings, its read timeouts, port names and open failures with the system's
// words. Its exchanges with a module are tested end to end (tests/windows).

#include "master/win_line.h"

#include <gtest/gtest.h>

namespace tqm::master {
namespace {

// A port as another program may leave it: 7 data bits, hardware and software flow control,
// DTR and RTS under handshake, errors aborting reads, NUL bytes dropped.
DCB Meddled() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 115200;
  dcb.ByteSize = 7;
  dcb.Parity = MARKPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fOutxDsrFlow = TRUE;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fDsrSensitivity = TRUE;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  dcb.fErrorChar = TRUE;
  dcb.fNull = TRUE;
  dcb.fAbortOnError = TRUE;
  return dcb;
}

TEST(WinLineDcb, SetsTheLineAndClearsWhatAnotherProgramLeft) {
  const struct {
    LinkSettings line;
    BYTE parity;
    BYTE stop;
  } rows[] = {
      {{9600, ParityKind::None, StopSize::One}, NOPARITY, ONESTOPBIT},
      {{19200, ParityKind::Even, StopSize::One}, EVENPARITY, ONESTOPBIT},
      {{1200, ParityKind::Odd, StopSize::Two}, ODDPARITY, TWOSTOPBITS},
      {{38400, ParityKind::Space, StopSize::Two}, SPACEPARITY, TWOSTOPBITS},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Describe(row.line));
    const auto made = LineDcb(Meddled(), row.line);
    ASSERT_TRUE(std::holds_alternative<DCB>(made)) << std::get<std::string>(made);
    const DCB& dcb = std::get<DCB>(made);
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(row.line.baud));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, row.parity);
    EXPECT_EQ(dcb.StopBits, row.stop);
    EXPECT_EQ(dcb.fParity, row.line.parity != ParityKind::None);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fOutX || dcb.fInX);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_FALSE(dcb.fDsrSensitivity || dcb.fErrorChar || dcb.fNull || dcb.fAbortOnError);
  }
}

TEST(WinLineDcb, RefusesOneAndAHalfStopBits) {
  const auto made = LineDcb(Meddled(), {9600, ParityKind::None, StopSize::OneAndHalf});
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  EXPECT_NE(std::get<std::string>(made).find("1.5 stop bits"), std::string::npos);
}

// A read waits for its first byte up to its deadline, then ends at a gap; never the mode
// that returns at once with whatever is there while waiting (MAXDWORD, MAXDWORD, total),
// which Wine does not honour as Windows does.
TEST(WinLineTimeouts, WaitForTheFirstByteThenEndAtAGap) {
  const COMMTIMEOUTS waiting = ReadTimeouts(120, 2);
  EXPECT_EQ(waiting.ReadIntervalTimeout, 2u);
  EXPECT_EQ(waiting.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(waiting.ReadTotalTimeoutConstant, 120u);
  // Past the deadline: what has come, at once.
  const COMMTIMEOUTS now = ReadTimeouts(0, 2);
  EXPECT_EQ(now.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(now.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(now.ReadTotalTimeoutConstant, 0u);
}

TEST(WinLineNames, PortsAreOpenedByTheirDevicePath) {
  EXPECT_EQ(DevicePathOf("COM5"), "\\\\.\\COM5");
  EXPECT_EQ(DevicePathOf("COM12"), "\\\\.\\COM12");  // only COM1-9 open by their bare name
  EXPECT_EQ(DevicePathOf("\\\\.\\COM3"), "\\\\.\\COM3");
}

TEST(WinLineOpen, AnAbsentPortIsNamedWithTheSystemsReason) {
  const OpenResult opened = OpenWinLine("COM99", {9600, ParityKind::None, StopSize::One});
  ASSERT_TRUE(std::holds_alternative<LineError>(opened));
  const LineError& error = std::get<LineError>(opened);
  EXPECT_EQ(error.fault, LineFault::NotFound);
  EXPECT_TRUE(error.text.starts_with("COM99: no such port (")) << error.text;
  EXPECT_EQ(error.text.find("error 2"), std::string::npos) << "no system text: " << error.text;
}

TEST(WinLineOpen, FailuresOfTheSystemAsTheUserReadsThem) {
  const struct {
    DWORD error;
    LineFault fault;
    const char* start;
  } rows[] = {
      {ERROR_FILE_NOT_FOUND, LineFault::NotFound, "COM4: no such port ("},
      {ERROR_PATH_NOT_FOUND, LineFault::NotFound, "COM4: no such port ("},
      {ERROR_ACCESS_DENIED, LineFault::Busy, "COM4: in use by another program ("},
      {ERROR_SHARING_VIOLATION, LineFault::Busy, "COM4: in use by another program ("},
      {ERROR_GEN_FAILURE, LineFault::Other, "COM4: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const LineError error = OpenErrorOfSystem("COM4", row.error);
    EXPECT_EQ(error.fault, row.fault);
    EXPECT_TRUE(error.text.starts_with(row.start)) << error.text;
    EXPECT_GT(error.text.size(), std::string(row.start).size() + 3) << error.text;
  }
}

}  // namespace
}  // namespace tqm::master
