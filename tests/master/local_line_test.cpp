#include "master/local_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/english_texts.h"

namespace tqm::master {
namespace {

// A pseudo-terminal held open on the far side, as tqm26-sim holds its own.
class HeldPty : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }
  // Asked through the descriptor held from before: a new open would fail while the flag is
  // set, except for root.
  int Exclusive() const {
    int on = -1;
    ::ioctl(slave_, TIOCGEXCL, &on);
    return on;
  }
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Opened exclusively, and the exclusive flag gone with the port: a later open by a user
// without root's privilege would otherwise fail as "busy" for as long as the far side holds
// the terminal.
TEST_F(HeldPty, ExclusiveWhileOpenOnlyWhileOpen) {
  {
    auto line = OpenLocalLine(path_, LinkSettings{});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ILine>>(line))
        << std::get<LineError>(line).text;
    EXPECT_EQ(Exclusive(), 1);
  }
  EXPECT_EQ(Exclusive(), 0);
}

TEST_F(HeldPty, SetsTheFramingAskedFor) {
  auto opened = OpenLocalLine(path_, LinkSettings{19200, ParityKind::Odd, StopSize::Two});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ILine>>(opened));
  termios tio{};
  ASSERT_EQ(::tcgetattr(master_, &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), speed_t{B19200});
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_TRUE(tio.c_cflag & PARODD);
  ILine& line = *std::get<std::unique_ptr<ILine>>(opened);
  const auto refused = line.Configure({9600, ParityKind::None, StopSize::OneAndHalf});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->fault, LineFault::SettingsRefused);
}

// A pseudo-terminal, like every USB adapter, has no RS-485 mode: the line is refused with the
// reason and what to do, and not one byte reaches the far side.
TEST_F(HeldPty, RefusesTheRs485ModeWhereTheDriverHasNone) {
  LineOptions options;
  options.rs485 = Rs485Mode{1, 0};
  options.rs485_setting = "--rs485";
  const auto opened = OpenLocalLine(path_, LinkSettings{}, options, EnglishTexts());
  ASSERT_TRUE(std::holds_alternative<LineError>(opened));
  const LineError& error = std::get<LineError>(opened);
  EXPECT_EQ(error.fault, LineFault::SettingsRefused);
  EXPECT_EQ(error.text, path_ +
                            " has no RS-485 mode in its driver (no USB adapter or pseudo-terminal "
                            "has one): use an RS-485 adapter with automatic direction control, or "
                            "leave out --rs485");
  uint8_t byte = 0;
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  EXPECT_EQ(::read(master_, &byte, 1), -1);
  // Released: the port opens again without the mode.
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<ILine>>(OpenLocalLine(path_, LinkSettings{})));
}

TEST(LocalLine, OpenFailuresNameTheReason) {
  const struct {
    int error_number;
    LineFault fault;
    const char* says;
  } rows[] = {
      {ENOENT, LineFault::NotFound, "no such device"},
      {EACCES, LineFault::PermissionDenied, "dialout"},
      {EBUSY, LineFault::Busy, "in use"},
      {EIO, LineFault::Other, "Input/output error"},
  };
  for (const auto& row : rows) {
    const LineError error = OpenErrorOf("/dev/ttyUSB0", row.error_number);
    EXPECT_EQ(error.fault, row.fault);
    EXPECT_NE(error.text.find("/dev/ttyUSB0: "), std::string::npos);
    EXPECT_NE(error.text.find(row.says), std::string::npos) << error.text;
  }
  const auto plain_file = OpenLocalLine("/etc/hostname", LinkSettings{});
  ASSERT_TRUE(std::holds_alternative<LineError>(plain_file));
  EXPECT_NE(std::get<LineError>(plain_file).text.find("not a serial device"), std::string::npos);
}

}  // namespace
}  // namespace tqm::master
