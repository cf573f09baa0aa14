// The kernel's RS-485 mode: the setting's syntax, the request made of it, the refusal's
// words; and a pseudo-terminal refusing it as every USB adapter does.
#include "serial/rs485_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>

#include "platform/english_texts.h"

namespace tqm {
namespace {

// The table checks accepted and refused forms. Empty text and "off" give no mode; "on" gives the
// same mode as "0,0"; each delay may go up to 100. Over 100, a single number, an empty half, a
// negative, three parts, other words or a leading space are all refused.
TEST(Rs485Mode, SettingIsOnOrTheTwoDelays) {
  const struct {
    const char* text;
    std::optional<Rs485Mode> mode;
    bool refused;
  } rows[] = {
      {"", std::nullopt, false},       {"off", std::nullopt, false},
      {"on", Rs485Mode{}, false},      {"0,0", Rs485Mode{}, false},
      {"1,0", Rs485Mode{1, 0}, false}, {"100,100", Rs485Mode{100, 100}, false},
      {"101,0", std::nullopt, true},   {"1", std::nullopt, true},
      {"1,", std::nullopt, true},      {",1", std::nullopt, true},
      {"-1,0", std::nullopt, true},    {"1,2,3", std::nullopt, true},
      {"yes", std::nullopt, true},     {" 1,0", std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const Rs485Setting setting = ParseRs485Setting(row.text, EnglishTexts());
    EXPECT_EQ(setting.mode, row.mode);
    // Refusal is judged by a non-empty text, not by the mode. Streaming the text shows its wording
    // whenever this check fails.
    EXPECT_EQ(!setting.refusal.empty(), row.refused) << setting.refusal;
  }
  EXPECT_EQ(ParseRs485Setting("9", EnglishTexts()).refusal,
            "The RS-485 mode \"9\" is not valid: write on, or BEFORE,AFTER (the delays before and "
            "after sending in ms, 0 to 100 each), e.g. 1,0");
}

TEST(Rs485Mode, RequestDrivesRtsWhileSendingWithTheDelays) {
  // The before-delay of 3 passes through unchanged, while the after-delay of 250 comes out as
  // kMaxRs485DelayMs: the request caps the delay instead of refusing it.
  const serial_rs485 request = Rs485Request({3, 250});
  EXPECT_EQ(request.flags & SER_RS485_ENABLED, SER_RS485_ENABLED);
  EXPECT_EQ(request.flags & SER_RS485_RTS_ON_SEND, SER_RS485_RTS_ON_SEND);
  EXPECT_EQ(request.flags & SER_RS485_RTS_AFTER_SEND, 0u);
  // The receiver stays off while we send: no echo of our own request.
  EXPECT_EQ(request.flags & SER_RS485_RX_DURING_TX, 0u);
  EXPECT_EQ(request.delay_rts_before_send, 3u);
  EXPECT_EQ(request.delay_rts_after_send, kMaxRs485DelayMs);
}

TEST(Rs485Mode, RefusalSaysWhyAndWhatToDo) {
  // ENOTTY gets the "no RS-485 mode in its driver" wording, while EINVAL puts the system's error
  // text in parentheses. The third argument names where the user asked for the mode, and the
  // advice repeats it after "leave out".
  EXPECT_EQ(Rs485RefusalText("/dev/ttyUSB0", ENOTTY, "--rs485", EnglishTexts()),
            "/dev/ttyUSB0 has no RS-485 mode in its driver (no USB adapter or pseudo-terminal "
            "has one): use an RS-485 adapter with automatic direction control, or leave out "
            "--rs485");
  EXPECT_EQ(Rs485RefusalText("/dev/ttyS1", EINVAL, "Ports/RS485", EnglishTexts()),
            "/dev/ttyS1 refuses the RS-485 mode (Invalid argument): use an RS-485 adapter with "
            "automatic direction control, or leave out Ports/RS485");
  // In Chinese as written.
  EXPECT_NE(Rs485RefusalText("/dev/ttyUSB0", ENOTTY, "--rs485").find("的驱动没有 RS-485 模式"),
            std::string::npos);
}

TEST(Rs485Mode, APseudoTerminalRefusesItAsAUsbAdapterDoes) {
  int master = -1, slave = -1;
  // The slave end of a pseudo-terminal has no RS-485 mode in its driver, so asking it for one
  // fails with ENOTTY.
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Rs485Previous previous;
  // SetRs485Mode returns the error number instead of throwing. On refusal, `previous` is left
  // marked as not known.
  EXPECT_EQ(SetRs485Mode(slave, Rs485Mode{}, previous), ENOTTY);
  EXPECT_FALSE(previous.known);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace tqm
