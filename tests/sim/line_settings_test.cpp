/*
 * Checks the mapping between the module's LineSettings and a termios. ToTermios builds a termios,
 * and FromTermios reads back a ProgramFraming of rate, visible parity and two stop bits or not, or
 * nothing when no module could match. SameFraming decides whether a module and a program agree.
 * Rows start from a known-good termios and change only the flags under test.
 */
#include "sim/line_settings.h"

#include <gtest/gtest.h>

namespace tqm::sim {
namespace {

TEST(LineSettings, ReadsRateStopBitsAndTheParityThatShows) {
  // Every row adds its flags to this 9600 8N1 base, so each expected framing shows what those
  // flags alone mean.
  const termios base = ToTermios({9600, Parity::None, StopBits::One});
  // PARODD alone reads as odd, PARENB or INPCK alone reads as even, and neither reads as
  // none-or-even, because even parity that sets neither flag looks like none.
  struct Row {
    const char* what;
    tcflag_t cflagOn;
    tcflag_t iflagOn;
    speed_t speed;
    ProgramFraming expected;
  } rows[] = {
      {"9600 8N1", 0, 0, B9600, {9600, ParityShown::NoneOrEven, false}},
      {"19200, two stop bits", CSTOPB, 0, B19200, {19200, ParityShown::NoneOrEven, true}},
      {"odd as the pty keeps it (PARENB cleared)",
       PARODD,
       0,
       B9600,
       {9600, ParityShown::Odd, false}},
      {"odd as a serial port keeps it", PARENB | PARODD, 0, B9600, {9600, ParityShown::Odd, false}},
      {"even as a serial port keeps it", PARENB, 0, B9600, {9600, ParityShown::Even, false}},
      {"even with parity checking on", 0, INPCK, B9600, {9600, ParityShown::Even, false}},
      {"300 baud, a rate the module lacks", 0, 0, B300, {300, ParityShown::NoneOrEven, false}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    termios t = base;
    t.c_cflag |= row.cflagOn;
    t.c_iflag |= row.iflagOn;
    // Only the output speed is set and the base's input speed stays 9600, yet the 19200 row reads
    // 19200, so the rate comes from the output speed.
    cfsetospeed(&t, row.speed);
    EXPECT_EQ(FromTermios(t), row.expected);
  }
  for (const LineSettings line : {LineSettings{1200, Parity::Odd, StopBits::Two},
                                  LineSettings{38400, Parity::None, StopBits::One}}) {
    SCOPED_TRACE(Describe(line));
    EXPECT_TRUE(SameFraming(line, FromTermios(ToTermios(line))));
  }
}

TEST(LineSettings, FramingNoModuleCanMatchReadsAsNothing) {
  const termios good = ToTermios({9600, Parity::None, StopBits::One});
  struct Row {
    const char* what;
    termios t;
  } rows[] = {{"no rate (B0)", good}, {"7 data bits", good}, {"mark or space parity", good}};
  // Each copy of the good settings is broken in one way: rate B0, CS7 in place of the size bits,
  // or mark-or-space parity.
  cfsetospeed(&rows[0].t, B0);
  rows[1].t.c_cflag = (rows[1].t.c_cflag & ~CSIZE) | CS7;
  rows[2].t.c_cflag |= CMSPAR;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(FromTermios(row.t));
  }
}

TEST(LineSettings, SameFramingTable) {
  const LineSettings n81{9600, Parity::None, StopBits::One};
  const LineSettings e81{9600, Parity::Even, StopBits::One};
  const LineSettings o81{9600, Parity::Odd, StopBits::One};
  const ProgramFraming shown{9600, ParityShown::NoneOrEven, false};
  auto with = [](ProgramFraming p, auto change) {
    change(p);
    return std::optional<ProgramFraming>(p);
  };
  // The rows fix the matching rules: 1.5 stop bits pass for two, even parity passes for
  // none-or-even, no parity fails against even that shows, and an empty program framing never
  // matches.
  struct Row {
    const char* what;
    LineSettings module;
    std::optional<ProgramFraming> program;
    bool same;
  } rows[] = {
      {"identical", n81, shown, true},
      {"other rate", n81, with(shown, [](auto& p) { p.baud = 4800; }), false},
      {"1 stop bit against 2", n81, with(shown, [](auto& p) { p.twoStopBits = true; }), false},
      {"1.5 stop bits against 2",
       {9600, Parity::None, StopBits::OneAndHalf},
       with(shown, [](auto& p) { p.twoStopBits = true; }),
       true},
      {"none against odd", n81, with(shown, [](auto& p) { p.parity = ParityShown::Odd; }), false},
      {"odd against odd", o81, with(shown, [](auto& p) { p.parity = ParityShown::Odd; }), true},
      {"odd against none or even", o81, shown, false},
      {"even against even that shows", e81,
       with(shown, [](auto& p) { p.parity = ParityShown::Even; }), true},
      {"none against even that shows", n81,
       with(shown, [](auto& p) { p.parity = ParityShown::Even; }), false},
      {"even against even that does not show", e81, shown, true},
      {"unusable framing", n81, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(SameFraming(row.module, row.program), row.same);
  }
}

TEST(LineSettings, BaudPositionsAndText) {
  // Positions index the module's rate list, and 300, which is off that list, has none.
  EXPECT_EQ(BaudPosition(1200), 0);
  EXPECT_EQ(BaudPosition(9600), 3);
  EXPECT_EQ(BaudPosition(38400), 5);
  EXPECT_FALSE(BaudPosition(300));
  EXPECT_EQ(Describe(LineSettings{9600, Parity::None, StopBits::One}), "9600 8N1");
  EXPECT_EQ(Describe(LineSettings{19200, Parity::Even, StopBits::OneAndHalf}), "19200 8E1.5");
  EXPECT_EQ(Describe(ProgramFraming{4800, ParityShown::NoneOrEven, true}), "4800 8N/E2");
}

}  // namespace
}  // namespace tqm::sim
