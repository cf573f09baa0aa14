// The simulator as programs meet it: started as a process, reached through the
// pseudo-terminal path it prints. These tests wait for bytes with poll() and a generous bound;
// a "no answer" check waits out a bound, which is the nature of silence.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/test_time.h"
#include "protocol/codec.h"
#include "sim_test_util.h"

extern char** environ;

namespace tqm::sim {
namespace {

using test::Bytes;
using test::Framed;
using Clock = std::chrono::steady_clock;

const int kAnswerBoundMs = tqm::test::ScaledMs(5000);
constexpr int kSilenceBoundMs = 400;

// Reads until `count` bytes have come or `boundMs` has passed.
ByteArray ReadFor(int fd, std::size_t count, int boundMs) {
  ByteArray got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  while (got.size() < count) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// A running tqm26-sim; stopped with SIGTERM at the end of the test.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), TQM_SIM_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TQM_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line is the device path.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerBoundMs);
    char c = 0;
    while (pid_ > 0 && Clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out[0], &c, 1) != 1 || c == '\n') break;
      path_ += c;
    }
    close(out[0]);
  }
  ~SimProcess() { Stop(); }

  const std::string& Path() const { return path_; }

  // SIGTERM, then the exit status once it has gone (or -1 after the bound).
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerBoundMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status_ = -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string path_;
};

// The program's side: the slave device opened as a serial port is.
class Port {
 public:
  explicit Port(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~Port() {
    if (fd_ >= 0) close(fd_);
  }
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Raw 8 bits at `speed`, the way Qt sets a port up, plus `cflag` and `iflag` bits.
  void Set(speed_t speed, tcflag_t cflag = 0, tcflag_t iflag = 0) {
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= CS8 | CLOCAL | CREAD | cflag;
    t.c_iflag = (t.c_iflag & ~static_cast<tcflag_t>(INPCK | PARMRK)) | iflag;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
  }

  void Send(const ByteArray& frame) {
    ASSERT_EQ(write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  ByteArray Exchange(const ByteArray& request, std::size_t replyLength,
                     int boundMs = kAnswerBoundMs) {
    Send(request);
    return ReadFor(fd_, replyLength, boundMs);
  }

 private:
  int fd_;
};

const ByteArray kTemperatureRead = Bytes("01 03 00 00 00 01 84 0A");
const ByteArray kTemperatureReply = Bytes("01 03 02 00 EB F8 0B");

TEST(SimOnPty, AnswersATemperatureReadAt9600N1) {
  SimProcess sim({"--steady"});
  ASSERT_FALSE(sim.Path().empty());
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  EXPECT_EQ(port.Exchange(kTemperatureRead, 7), kTemperatureReply);
  EXPECT_EQ(port.Exchange(Bytes("00 03 00 00 00 05 84 18"), 15),
            Framed("01 03 0A 00 EB 00 00 00 00 01 03 00 00"));
}

// Reads whatever comes within the silence bound (all of it, so that nothing is left over).
bool Silent(Port& port, const ByteArray& request) {
  return port.Exchange(request, 256, kSilenceBoundMs).empty();
}

TEST(SimOnPty, StaysSilentWhenTheProgramsFramingDiffers) {
  SimProcess sim({"--steady"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  struct Row {
    const char* what;
    speed_t speed;
    tcflag_t cflag;
    tcflag_t iflag;
  } rows[] = {
      {"4800 baud", B4800, 0, 0},
      {"odd parity", B9600, PARENB | PARODD, 0},
      {"even parity with parity checking (libmodbus)", B9600, PARENB, INPCK},
      {"two stop bits", B9600, CSTOPB, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    port.Set(row.speed, row.cflag, row.iflag);
    EXPECT_TRUE(Silent(port, kTemperatureRead));
  }
  // The same request at the module's framing is answered: it was the framing.
  port.Set(B9600);
  EXPECT_EQ(port.Exchange(kTemperatureRead, 7), kTemperatureReply);
}

// Qt sets even parity without INPCK, and the pty driver clears PARENB: such a program must
// still reach a module at even parity, and one at odd only at odd.
TEST(SimOnPty, AnswersAtTheParityItWasSetTo) {
  SimProcess sim({"--steady"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  const ByteArray toEven = Framed("01 06 00 09 00 02");
  EXPECT_EQ(port.Exchange(toEven, 8), toEven);
  port.Set(B9600, PARENB);
  const ByteArray toOdd = Framed("01 06 00 09 00 01");
  EXPECT_EQ(port.Exchange(toOdd, 8), toOdd);
  EXPECT_TRUE(Silent(port, kTemperatureRead));
  port.Set(B9600, PARENB | PARODD);
  EXPECT_EQ(port.Exchange(kTemperatureRead, 7), kTemperatureReply);
}

TEST(SimOnPty, EchoesABaudChangeAtTheOldRateAndThenAnswersOnlyAtTheNew) {
  SimProcess sim({"--steady", "--address", "3"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  const ByteArray toNew = Framed("03 06 00 03 03 04");  // station 3 at 19200
  EXPECT_EQ(port.Exchange(toNew, 8), toNew);
  EXPECT_TRUE(Silent(port, Framed("03 03 00 00 00 01")));
  port.Set(B19200);
  EXPECT_EQ(port.Exchange(Framed("03 03 00 00 00 01"), 7), Framed("03 03 02 00 EB"));
}

TEST(SimOnPty, KeepsAnsweringAfterTheProgramClosesAndReopensThePort) {
  SimProcess sim({"--steady"});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Port port(sim.Path());
    ASSERT_TRUE(port.IsOpen());
    port.Set(B9600);
    EXPECT_EQ(port.Exchange(kTemperatureRead, 7), kTemperatureReply);
  }
}

TEST(SimOnPty, FaultsOnDemand) {
  ByteArray garbageThenReply = Bytes("FF 7E 00 C3 5A");
  garbageThenReply.insert(garbageThenReply.end(), kTemperatureReply.begin(),
                          kTemperatureReply.end());
  ByteArray badCrc = kTemperatureReply;
  badCrc.back() ^= 0xFF;
  struct Row {
    std::vector<std::string> args;
    ByteArray expected;  // empty: nothing within the silence bound
  } rows[] = {
      {{"--bad-crc"}, badCrc},
      {{"--garbage"}, garbageThenReply},
      {{"--garbage-only"}, Bytes("FF 7E 00 C3 5A")},
      {{"--split", "100"}, kTemperatureReply},
      {{"--gap-in-frame", "150@2"}, kTemperatureReply},
      // Every data bit flipped: each byte arrives inverted.
      {{"--ber", "1"}, Bytes("FE FC FD FF 14 07 F4")},
      {{"--delay", "200"}, kTemperatureReply},
      {{"--error-temp"}, Bytes("01 03 02 F8 00 FB 84")},
      {{"--no-answer"}, {}},
      // A two-wire adapter: the request comes back in front of the reply.
      {{"--echo"},
       [] {
         ByteArray both = kTemperatureRead;
         both.insert(both.end(), kTemperatureReply.begin(), kTemperatureReply.end());
         return both;
       }()},
  };
  for (auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    row.args.push_back("--steady");
    SimProcess sim(row.args);
    Port port(sim.Path());
    ASSERT_TRUE(port.IsOpen());
    port.Set(B9600);
    if (row.expected.empty()) {
      EXPECT_TRUE(Silent(port, kTemperatureRead));
    } else {
      EXPECT_EQ(port.Exchange(kTemperatureRead, row.expected.size()), row.expected);
    }
  }
}

TEST(SimOnPty, PutsNoiseOnTheIdleLine) {
  SimProcess sim({"--steady", "--noise", "50"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  EXPECT_FALSE(ReadFor(port.fd(), 1, kAnswerBoundMs).empty()) << "noise came without a request";
}

TEST(SimOnPty, SendsExceptionRepliesNobodyAskedForAsOftenAndAsManyAsTold) {
  SimProcess sim({"--steady", "--exceptions", "100,3"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  const ByteArray exception = Bytes("01 83 04 40 F3");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFor(port.fd(), 5, kAnswerBoundMs), exception);
  EXPECT_TRUE(Silent(port, {})) << "three, then no more";
}

TEST(SimOnPty, SendsByItselfWhileAutomaticSendingIsOn) {
  SimProcess sim({"--steady"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  const ByteArray interval = Framed("01 06 00 0F 00 01");  // 0.1 s
  const ByteArray on = Framed("01 06 00 0E 00 01");
  EXPECT_EQ(port.Exchange(interval, 8), interval);
  EXPECT_EQ(port.Exchange(on, 8), on);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFor(port.fd(), 7, kAnswerBoundMs), kTemperatureReply);
}

TEST(SimOnPty, LinksItsDeviceAndRemovesTheLinkWhenStopped) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("tqm26-sim-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto link = dir / "module";
  {
    SimProcess sim({"--steady", "--link", link.string()});
    ASSERT_FALSE(sim.Path().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.Path());
    Port port(link.string());
    ASSERT_TRUE(port.IsOpen());
    port.Set(B9600);
    EXPECT_EQ(port.Exchange(kTemperatureRead, 7), kTemperatureReply);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
  }
  std::filesystem::remove_all(dir);
}

// When each byte of `count` comes, as the program reads it.
struct Timed {
  ByteArray bytes;
  std::vector<Clock::time_point> at;
};

Timed ReadTimed(int fd, std::size_t count, int boundMs) {
  Timed got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
  while (got.bytes.size() < count && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    uint8_t buffer[256];
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.bytes.size()));
    const auto now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      got.bytes.push_back(buffer[i]);
      got.at.push_back(now);
    }
  }
  return got;
}

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The pacing as a scope on the wires would show it. A receiver has a byte when its last
// stop bit is in: the request is heard only after its own 8 characters, the reply starts a
// turnaround after that, its first byte is in one character later and every other one
// character after the one before. At 1200 baud a character takes 10 / 1200 s = 8.3 ms, 9.2 ms
// with a parity bit. A busy machine only ever delays a byte, so no byte of any reply may come
// before its time: a reply sent in a burst, or paced at the character time of a frame
// without its parity bit, fails that whatever the load. How closely the pace keeps the
// character time is a figure, not a verdict: the benchmark bench_sim_pacing measures it.
TEST(SimOnPty, PacesAReplyAtTheCharacterTimeOfItsLineSettings) {
  const struct {
    const char* parity;
    tcflag_t cflag;
    double characterMs;
  } rows[] = {{"none", 0, 10.0 / 1.2}, {"even", PARENB, 11.0 / 1.2}};
  constexpr double kTurnaroundMs = 3;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parity);
    SimProcess sim({"--steady", "--baud", "1200", "--parity", row.parity, "--turnaround", "3"});
    Port port(sim.Path());
    ASSERT_TRUE(port.IsOpen());
    port.Set(B1200, row.cflag);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const auto sent = Clock::now();
      port.Send(kTemperatureRead);
      const Timed reply = ReadTimed(port.fd(), 7, kAnswerBoundMs);
      ASSERT_EQ(reply.bytes, kTemperatureReply);
      for (std::size_t i = 0; i < reply.at.size(); ++i) {
        EXPECT_GE(MsBetween(sent, reply.at[i]),
                  (9 + static_cast<double>(i)) * row.characterMs + kTurnaroundMs - 1)
            << "byte " << i << " came before its time";
      }
    }
  }
}

TEST(SimOnPty, WithoutPacingAReplyComesInOneBurst) {
  SimProcess sim({"--steady", "--baud", "1200", "--no-pace"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B1200);
  port.Send(kTemperatureRead);
  const Timed reply = ReadTimed(port.fd(), 7, kAnswerBoundMs);
  ASSERT_EQ(reply.bytes, kTemperatureReply);
  // One write: far below the 50 ms a paced line needs between the first and the last byte.
  EXPECT_LT(MsBetween(reply.at.front(), reply.at.back()), 20.0);
}

TEST(SimOnPty, ABusAnswersEachOfItsStations) {
  SimProcess sim({"--steady", "--stations", "3,7,12"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  for (const uint8_t station : {3, 7, 12}) {
    SCOPED_TRACE(int{station});
    // The address-baud register names the station that answers.
    const std::string hex = GetHEXString(ByteArray{station});
    EXPECT_EQ(port.Exchange(Framed(hex + " 03 00 03 00 01"), 7),
              Framed(hex + " 03 02 " + hex + " 03"));
  }
  EXPECT_EQ(port.Exchange(Framed("03 03 00 00 00 01"), 7), Framed("03 03 02 00 EB"))
      << "the first module is the one the options describe";
  EXPECT_TRUE(Silent(port, Framed("05 03 00 00 00 01"))) << "no module at station 5";
  // Station 0: all three answer at once, and what comes is no frame.
  const ByteArray collision = port.Exchange(Framed("00 03 00 00 00 01"), 7);
  ASSERT_EQ(collision.size(), 7u);
  EXPECT_FALSE(CheckCRC(collision, 7)) << GetHEXString(collision);
  EXPECT_TRUE(Silent(port, {})) << "one transmission, not three replies";
}

TEST(SimOnPty, AUsbAdapterHandsOnTheReplyLateAndAtOnceWithTheStrayByteInFront) {
  constexpr int kLatencyMs = 150;
  SimProcess sim(
      {"--steady", "--baud", "1200", "--usb-latency", std::to_string(kLatencyMs), "--stray", "FF"});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B1200);
  const auto sent = Clock::now();
  port.Send(kTemperatureRead);
  const Timed reply = ReadTimed(port.fd(), 8, kAnswerBoundMs);
  ByteArray expected = {0xFF};
  expected.insert(expected.end(), kTemperatureReply.begin(), kTemperatureReply.end());
  ASSERT_EQ(reply.bytes, expected);
  // At 1200 baud the 8 bytes take 67 ms on the line; the adapter gives them in one packet,
  // the latency after the last.
  EXPECT_LT(MsBetween(reply.at.front(), reply.at.back()), 20.0);
  EXPECT_GE(MsBetween(sent, reply.at.front()), (8 + 8) * 10.0 / 1.2 + kLatencyMs - 1);
}

TEST(SimOnPty, AModuleRestartsSilentlyAfterABaudChange) {
  // Long beside the silence bound, so that a test held up by a busy machine between the
  // echo and its next request still finds the module restarting.
  constexpr int kRestartMs = 3000;
  SimProcess sim({"--steady", "--address", "3", "--restart-ms", std::to_string(kRestartMs)});
  Port port(sim.Path());
  ASSERT_TRUE(port.IsOpen());
  port.Set(B9600);
  const ByteArray toNew = Framed("03 06 00 03 03 04");  // station 3 at 19200
  EXPECT_EQ(port.Exchange(toNew, 8), toNew) << "the echo comes first, at the old rate";
  const auto echoed = Clock::now();
  port.Set(B19200);
  const ByteArray read = Framed("03 03 00 00 00 01");
  EXPECT_TRUE(Silent(port, read)) << "restarting: the request is lost";
  // Asked again and again, it answers once the restart is over.
  ByteArray reply;
  const auto deadline = echoed + std::chrono::milliseconds(kRestartMs + kAnswerBoundMs);
  while (reply.empty() && Clock::now() < deadline) reply = port.Exchange(read, 7, 300);
  EXPECT_EQ(reply, Framed("03 03 02 00 EB"));
  EXPECT_GE(MsBetween(echoed, Clock::now()), kRestartMs - 300);
}

TEST(SimOnPty, RefusesABadCommandLine) {
  SimProcess sim({"--baud", "56000"});
  EXPECT_TRUE(sim.Path().empty());
  // The usage error of every program of the tool.
  EXPECT_EQ(sim.Stop(), 1);
}

}  // namespace
}  // namespace tqm::sim
