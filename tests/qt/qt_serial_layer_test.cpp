// The Qt serial layer on pseudo-terminals: the test holds the master end, the layer opens
// the slave end under a port number mapped by override. Waits are on events, with a
// generous bound; nothing sleeps for a fixed time.
#include "qt/serial/qt_serial_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "qt/qt_platform.h"
#include "serial/ccomm.h"
#include "wait_until.h"

namespace tqm {
namespace {

constexpr int kPort = 7;

// One pseudo-terminal: the test's master end and the slave's path. The test keeps a slave
// descriptor of its own, so that the master never reads EIO when the layer closes the port.
class PtyPair {
 public:
  PtyPair() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  bool ok() const { return master_ >= 0 && !path_.empty(); }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }

  void Write(const ByteArray& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0) << "master write failed, errno " << errno;
      done += static_cast<std::size_t>(n);
    }
  }
  // Appends what the master can read now to `seen`.
  void Drain() {
    uint8_t buf[4096];
    ssize_t n;
    while ((n = ::read(master_, buf, sizeof buf)) > 0) seen.insert(seen.end(), buf, buf + n);
  }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  termios Settings() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }

  ByteArray seen;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

class QtSerialPty : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv(kPortsEnvironmentVariable);
    ASSERT_TRUE(pty_.ok());
    layer_ = MakeLayer();
  }

  // A layer that lists no system devices and maps kPort to the pseudo-terminal.
  std::unique_ptr<QtSerialLayer> MakeLayer() {
    auto layer = std::make_unique<QtSerialLayer>([] { return std::vector<std::string>{}; });
    EXPECT_TRUE(layer->SetPortOverrides(std::to_string(kPort) + "=" + pty_.path()).ok());
    return layer;
  }

  PtyPair pty_;
  std::unique_ptr<QtSerialLayer> layer_;
};

TEST_F(QtSerialPty, RequestGoesOutAndTheReplyComesBackAsOneFrame) {
  QtTickCounter ticks;
  QtTimer timer;
  cComm comm(*layer_, ticks);
  comm.InitObject(timer);
  int polls = 0;
  ScopedConnection count_polls(timer.Tick, [&] { ++polls; });
  int frames = 0;
  ByteArray received;
  ScopedConnection on_comm(comm.OnComm, [&] {
    ++frames;
    received = comm.GetData();
  });

  ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), cComm::kOpenOk) << layer_->LastOpenErrorText(kPort);
  EXPECT_TRUE(comm.PortOpen());
  EXPECT_EQ(layer_->DeviceName(kPort), pty_.path());

  const ByteArray request = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  comm.SendData(request);
  ASSERT_TRUE(WaitUntil([&] {
    pty_.Drain();
    return pty_.seen.size() >= request.size();
  }));
  EXPECT_EQ(pty_.seen, request);

  const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xEB, 0xF8, 0x0B};
  pty_.Write(reply);
  ASSERT_TRUE(WaitUntil([&] { return frames >= 1; }));
  EXPECT_EQ(received, reply);
  // A second frame would end at the third poll after the first; give it six.
  const int polls_at_frame = polls;
  ASSERT_TRUE(WaitUntil([&] { return polls >= polls_at_frame + 6; }));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(comm.DataLen(), 0);

  comm.CloseComm();
  EXPECT_FALSE(comm.PortOpen());
}

TEST_F(QtSerialPty, LineSettingsReachTheDevice) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  // What a pseudo-terminal keeps of the settings: the rate, the stop bits and the parity
  // kind bits; Linux holds it at 8 data bits without a parity bit, and a request it cannot
  // hold (even parity on a fresh line) must still count as set, or no even-parity line
  // could be opened on one.
  const struct {
    int baud_code;
    int mode;
    speed_t speed;
    int32_t rate;
    bool two_stop;
    bool odd;
    bool stick;
  } rows[] = {
      {13, 0x1B, B19200, 19200, false, false, false},   // even, 8 bits, 1 stop
      {12, 0x03, B9600, 9600, false, false, false},     // none
      {13, 0x1F, B19200, 19200, true, false, false},    // even, 2 stop
      {5, 0x0A, B300, 300, false, true, false},         // odd, 7 bits
      {16, 0x28, B115200, 115200, false, true, true},   // mark, 5 bits
      {19, 0x39, B921600, 921600, false, false, true},  // space, 6 bits
      {12, 0x1B, B9600, 9600, false, false, false},     // even after space is even
      {16, 0x28, B115200, 115200, false, true, true},   // mark
      {12, 0x0B, B9600, 9600, false, true, false},      // odd after mark is odd
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.baud_code << "/" << r.mode);
    ASSERT_EQ(layer_->sio_ioctl(kPort, r.baud_code, r.mode), 0) << layer_->LastOpenErrorText(kPort);
    const termios t = pty_.Settings();
    EXPECT_EQ(cfgetospeed(&t), r.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, r.two_stop);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, r.odd);
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, r.stick);
    EXPECT_EQ(layer_->sio_getbaud(kPort), r.rate);
  }
  EXPECT_NE(layer_->sio_ioctl(kPort, 20, 3), 0);
  EXPECT_EQ(layer_->LastOpenFailure(kPort), OpenFailure::SettingsRefused);
  EXPECT_NE(layer_->LastOpenErrorText(kPort).find(pty_.path()), std::string::npos);
  EXPECT_EQ(layer_->sio_flowctrl(kPort, 0), 0);
  EXPECT_NE(layer_->sio_flowctrl(kPort, 15), 0);
}

TEST_F(QtSerialPty, ModemLinesOfAPseudoTerminalCountAsSet) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  EXPECT_EQ(layer_->sio_DTR(kPort, 1), 0);
  EXPECT_EQ(layer_->sio_RTS(kPort, 1), 0);
  EXPECT_EQ(layer_->sio_DTR(kPort, 0), 0);
  EXPECT_NE(layer_->sio_RTS(kPort, 2), 0);
  // The pseudo-terminal still carries data after the refused ioctls.
  const uint8_t byte = 0x5A;
  EXPECT_EQ(layer_->sio_write(kPort, &byte, 1), 1);
  ASSERT_TRUE(WaitUntil([&] {
    pty_.Drain();
    return !pty_.seen.empty();
  }));
  EXPECT_EQ(pty_.seen, ByteArray{0x5A});
}

// The kernel's RS-485 mode asked for by the setting: a pseudo-terminal refuses it (as every
// USB adapter does), and the port object's open fails with the reason before anything is
// written; a setting that cannot be read fails it the same way, naming the value.
TEST_F(QtSerialPty, TheKernelsRs485ModeRefusedByTheDeviceFailsTheOpenWithItsReason) {
  QtTickCounter ticks;
  QtTimer timer;
  cComm comm(*layer_, ticks);
  comm.InitObject(timer);
  const struct {
    const char* setting;
    OpenFailure failure;
    const char* named;
  } rows[] = {
      {"on", OpenFailure::Rs485Refused, "的驱动没有 RS-485 模式"},
      {"2,3", OpenFailure::Rs485Refused, "或去掉 Ports/RS485"},
      {"yes", OpenFailure::Rs485SettingInvalid, "yes"},
      {"1,101", OpenFailure::Rs485SettingInvalid, "1,101"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.setting);
    layer_->SetRs485Setting(r.setting);
    EXPECT_EQ(comm.OpenComm(kPort, 9600, 0, 0), cComm::kOpenFailed);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(layer_->LastOpenFailure(kPort), r.failure);
    EXPECT_NE(layer_->LastOpenErrorText(kPort).find(r.named), std::string::npos)
        << layer_->LastOpenErrorText(kPort);
    EXPECT_EQ(layer_->sio_write(kPort, reinterpret_cast<const uint8_t*>("x"), 1), -1)
        << "the port is closed again";
  }
  pty_.Drain();
  EXPECT_TRUE(pty_.seen.empty()) << "nothing was sent";

  // Without the setting (or with "off") the same device opens as before.
  for (const char* setting : {"", "off"}) {
    layer_->SetRs485Setting(setting);
    ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), cComm::kOpenOk) << setting;
    comm.CloseComm();
  }
}

TEST_F(QtSerialPty, PortsOpenExclusively) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  auto other = MakeLayer();
  EXPECT_NE(other->sio_open(kPort), 0);
  // Another holder of the device is a busy port, not a missing dialout membership.
  EXPECT_EQ(other->LastOpenFailure(kPort), OpenFailure::Busy);
  EXPECT_NE(other->LastOpenErrorText(kPort).find(pty_.path()), std::string::npos);
  EXPECT_NE(layer_->sio_open(kPort), 0) << "a port already open is not opened twice";
  EXPECT_EQ(layer_->sio_getbaud(kPort), 9600) << "the refused second open left the first alone";

  layer_->sio_close(kPort);
  EXPECT_EQ(other->sio_open(kPort), 0) << other->LastOpenErrorText(kPort);
  EXPECT_EQ(other->LastOpenFailure(kPort), OpenFailure::None);
}

TEST_F(QtSerialPty, PortListFindsTheMappedDeviceAndLeavesItClosed) {
  QtTickCounter ticks;
  QtTimer timer;
  cComm comm(*layer_, ticks);
  comm.InitObject(timer);
  std::vector<int32_t> list;
  const int32_t count = comm.GetComPortList(list);
  ASSERT_EQ(list.size(), 100u);
  EXPECT_GE(count, 1);
  EXPECT_NE(std::find(list.begin(), list.begin() + count, kPort), list.begin() + count);
  auto other = MakeLayer();
  EXPECT_EQ(other->sio_open(kPort), 0) << other->LastOpenErrorText(kPort);
}

TEST_F(QtSerialPty, MissingDevicesAreNotFound) {
  ASSERT_TRUE(layer_->SetPortOverrides("7=/dev/tqm26-no-such-device").ok());
  EXPECT_NE(layer_->sio_open(kPort), 0);
  EXPECT_EQ(layer_->LastOpenFailure(kPort), OpenFailure::NotFound);
  EXPECT_NE(layer_->LastOpenErrorText(kPort).find("/dev/tqm26-no-such-device"), std::string::npos);

  // No listed device and no override: number 60 stands for nothing.
  EXPECT_EQ(layer_->DeviceName(60), "");
  EXPECT_NE(layer_->sio_open(60), 0);
  EXPECT_EQ(layer_->LastOpenFailure(60), OpenFailure::NotFound);
  EXPECT_NE(layer_->LastOpenErrorText(60).find("TQM26_PORTS"), std::string::npos);
}

TEST_F(QtSerialPty, APortThatIsNotOpenYieldsNothing) {
  uint8_t buf[16];
  EXPECT_LE(layer_->sio_read(kPort, buf, sizeof buf), 0);
  EXPECT_LT(layer_->sio_write(kPort, buf, 1), 0);
  EXPECT_LE(layer_->sio_getbaud(kPort), 0);
  EXPECT_NE(layer_->sio_ioctl(kPort, 12, 3), 0);
  EXPECT_EQ(layer_->sio_close(kPort), 0);
  EXPECT_EQ(layer_->sio_close(kPort), 0);

  // Once closed, a port reads nothing even while its line carries bytes.
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  pty_.Write({0x11, 0x22});
  ASSERT_TRUE(WaitUntil([&] { return layer_->sio_read(kPort, buf, sizeof buf) > 0; }));
  layer_->sio_close(kPort);
  pty_.Write({0x33});
  QCoreApplication::processEvents();
  EXPECT_LE(layer_->sio_read(kPort, buf, sizeof buf), 0);
}

TEST_F(QtSerialPty, ADeviceThatGoesAwayIsNoticedAndClosed) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  std::vector<int> lost_events;
  ScopedConnection on_lost(layer_->OnPortLost, [&](int port) { lost_events.push_back(port); });

  pty_.CloseMaster();
  ASSERT_TRUE(WaitUntil([&] { return layer_->Lost(kPort); }));
  uint8_t buf[16];
  EXPECT_LE(layer_->sio_read(kPort, buf, sizeof buf), 0);
  EXPECT_LT(layer_->sio_write(kPort, buf, 1), 0);
  ASSERT_TRUE(WaitUntil([&] { return !lost_events.empty(); }));
  EXPECT_EQ(lost_events, std::vector<int>{kPort});
  EXPECT_NE(layer_->LostText(kPort).find(pty_.path()), std::string::npos);

  // The owner closes it and can still tell the user why.
  layer_->sio_close(kPort);
  EXPECT_TRUE(layer_->Lost(kPort));
  // The hung-up line raises nothing more once closed.
  QCoreApplication::processEvents();
  EXPECT_EQ(lost_events.size(), 1u);
}

// A wake-up to read that finds nothing is no loss: the bytes that woke it may have gone
// meanwhile (read by a write's wait, which reads as it waits, or dropped by a flush of the
// line's input). Here a watcher woken by the same bytes flushes them first, each time. Qt
// names the empty read by the errno it finds: a read error, or after an EAGAIN elsewhere a
// resource error, which also stops its read notifications; both rounds are tried.
TEST_F(QtSerialPty, AWakeUpThatFindsTheBytesGoneLeavesThePortOpen) {
  // Registered before the port opens, so the loop wakes it first.
  QSocketNotifier flusher(pty_.slave(), QSocketNotifier::Read);
  int flushes = 0;
  QObject::connect(&flusher, &QSocketNotifier::activated, [&] {
    ::tcflush(pty_.slave(), TCIFLUSH);
    ++flushes;
    errno = flushes % 2 == 0 ? EAGAIN : 0;
  });
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  std::vector<int> lost_events;
  ScopedConnection on_lost(layer_->OnPortLost, [&](int port) { lost_events.push_back(port); });

  // Which of the two the loop wakes first is its own affair: a round ends when either the
  // watcher flushed or the layer read the byte.
  for (int i = 0; i < 20 && !layer_->Lost(kPort); ++i) {
    pty_.Write({0x55});
    const int before = flushes;
    uint8_t byte = 0;
    ASSERT_TRUE(WaitUntil([&] {
      layer_->sio_read(kPort, &byte, 1);
      return flushes > before || byte != 0;
    })) << "round " << i;
    QCoreApplication::processEvents();  // the layer's own wake-up, and any loss it queues
  }
  ASSERT_GT(flushes, 0) << "the watcher never woke first: nothing was tried";
  EXPECT_FALSE(layer_->Lost(kPort)) << layer_->LostText(kPort);
  EXPECT_TRUE(lost_events.empty());

  // The port still reads what comes next.
  flusher.setEnabled(false);
  const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xEB, 0xF8, 0x0B};
  pty_.Write(reply);
  ByteArray got;
  ASSERT_TRUE(WaitUntil([&] {
    uint8_t buf[64];
    int n;
    while ((n = layer_->sio_read(kPort, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    return got.size() >= reply.size();
  }));
  // Only the last flushes could have raced the layer's reads; the reply itself is whole.
  ASSERT_GE(got.size(), reply.size());
  EXPECT_EQ(ByteArray(got.end() - static_cast<long>(reply.size()), got.end()), reply);
}

TEST_F(QtSerialPty, AWriteGivesUpAfterTheTotalWriteTimeout) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  ASSERT_EQ(layer_->sio_SetWriteTimeouts(kPort, 200), 0);
  int32_t total = 0;
  layer_->sio_GetWriteTimeouts(kPort, total);
  EXPECT_EQ(total, 200);

  // Nobody reads the master end: the line fills up and the write must give up.
  const ByteArray flood(4 * 1024 * 1024, 0x55);
  const int written = layer_->sio_write(kPort, flood.data(), static_cast<int>(flood.size()));
  EXPECT_GE(written, 0);
  EXPECT_LT(written, static_cast<int>(flood.size()));

  // What was given up is dropped: it never follows a later frame onto the line.
  pty_.Drain();
  const ByteArray marker = {0xA5, 0x01, 0x02, 0xA5};
  ASSERT_EQ(layer_->sio_SetWriteTimeouts(kPort, 2000), 0);
  EXPECT_EQ(layer_->sio_write(kPort, marker.data(), static_cast<int>(marker.size())), 4);
  ASSERT_TRUE(WaitUntil([&] {
    pty_.Drain();
    return pty_.seen.size() >= marker.size() &&
           std::equal(marker.begin(), marker.end(), pty_.seen.end() - marker.size());
  })) << "received "
      << pty_.seen.size();
  EXPECT_LE(pty_.seen.size(), static_cast<std::size_t>(written) + marker.size());
}

TEST_F(QtSerialPty, AFloodIsHeldToTheReadBoundAndReadingResumes) {
  ASSERT_EQ(layer_->sio_open(kPort), 0);
  // The master writes while the loop runs and nobody reads the port, until the line has
  // taken nothing for several turns of the loop: the layer has stopped at its bound.
  const ByteArray chunk(4096, 0x77);
  std::size_t flooded = 0;
  int still = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const std::size_t before = flooded;
    ssize_t n = 0;
    while ((n = ::write(pty_.master(), chunk.data(), chunk.size())) > 0) flooded += n;
    still = flooded == before ? still + 1 : 0;
    return still >= 5;
  }));
  EXPECT_GT(flooded, static_cast<std::size_t>(QtSerialLayer::kReadBufferBytes));
  uint8_t buf[1024];
  std::size_t held = 0;
  int n = 0;
  while ((n = layer_->sio_read(kPort, buf, sizeof buf)) > 0) held += n;
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, static_cast<std::size_t>(QtSerialLayer::kReadBufferBytes));

  // Emptied, the port takes the rest of the flood and what follows it.
  const ByteArray tail = {0xE0, 0xE1};
  bool tail_sent = false;
  std::size_t read = held;
  ByteArray last;
  ASSERT_TRUE(WaitUntil([&] {
    if (!tail_sent) tail_sent = ::write(pty_.master(), tail.data(), tail.size()) == 2;
    while ((n = layer_->sio_read(kPort, buf, sizeof buf)) > 0) {
      read += n;
      last.assign(buf, buf + n);
    }
    return read >= flooded + tail.size();
  }));
  EXPECT_EQ(read, flooded + tail.size());
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ(ByteArray(last.end() - 2, last.end()), tail);
}

TEST_F(QtSerialPty, PermissionDeniedNamesTheDeviceAndTheDialoutGroup) {
  // The device node is closed to everyone but its owner; as root, a child that gives up
  // root tries it (root itself passes every permission check).
  ASSERT_EQ(::chmod(pty_.path().c_str(), geteuid() == 0 ? 0600 : 0000), 0);
  auto check = [this]() -> int {
    auto layer = MakeLayer();
    if (layer->sio_open(kPort) == 0) return 1;
    if (layer->LastOpenFailure(kPort) != OpenFailure::PermissionDenied) return 2;
    const std::string text = layer->LastOpenErrorText(kPort);
    if (text.find("无权限打开 " + pty_.path()) == std::string::npos) return 3;
    if (text.find("dialout") == std::string::npos) return 4;
    return 0;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(check(), 0);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int result = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? check() : 9;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 opened, 2 wrong reason, 3/4 text, 9 setuid";
}

TEST(QtSerialLayer, OpenErrorsAreClassifiedForTheUser) {
  using A = DeviceAccess;
  const struct {
    QSerialPort::SerialPortError error;
    DeviceAccess access;
    OpenFailure expected;
  } rows[] = {
      {QSerialPort::DeviceNotFoundError, A::Missing, OpenFailure::NotFound},
      {QSerialPort::PermissionError, A::Denied, OpenFailure::PermissionDenied},
      // Qt's "permission error while locking": another holder of the lock file.
      {QSerialPort::PermissionError, A::Allowed, OpenFailure::Busy},
      {QSerialPort::PermissionError, A::Missing, OpenFailure::NotFound},
      {QSerialPort::OpenError, A::Allowed, OpenFailure::Busy},
      {QSerialPort::UnsupportedOperationError, A::Allowed, OpenFailure::Other},
      {QSerialPort::UnknownError, A::Allowed, OpenFailure::Other},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.error));
    EXPECT_EQ(ClassifyOpenError(r.error, r.access), r.expected);
  }
}

TEST(QtSerialLayer, PortsNameTheirByIdLinksAndNetworkPortsHaveNone) {
  qputenv(kPortsEnvironmentVariable,
          "5=/dev/serial/by-id/usb-FTDI_X-if00-port0,7=tcp://gateway:4001");
  QtSerialLayer layer([] { return std::vector<std::string>{"/dev/ttyUSB1"}; },
                      [] {
                        return std::vector<DeviceLink>{
                            {"/dev/serial/by-id/usb-1a86_Y-if00-port0", "/dev/ttyUSB1"},
                            {"/dev/serial/by-id/usb-FTDI_X-if00-port0", "/dev/ttyUSB0"}};
                      });
  layer.SetPortOverrides({});
  qunsetenv(kPortsEnvironmentVariable);
  const auto id2 = layer.PortIdentity(2);  // ttyUSB1's fixed number
  EXPECT_EQ(id2.device, "/dev/ttyUSB1");
  EXPECT_EQ(id2.by_id, "/dev/serial/by-id/usb-1a86_Y-if00-port0");
  const auto id5 = layer.PortIdentity(5);
  EXPECT_EQ(id5.device, "/dev/ttyUSB0");
  EXPECT_EQ(id5.by_id, "/dev/serial/by-id/usb-FTDI_X-if00-port0");
  const auto id7 = layer.PortIdentity(7);
  EXPECT_EQ(id7.device, "tcp://gateway:4001");
  EXPECT_EQ(id7.by_id, "");
  EXPECT_EQ(layer.PortIdentity(60).device, "") << "a number that stands for nothing";
}

TEST(QtSerialLayer, EnvironmentOverridesWinOverTheSetting) {
  qputenv(kPortsEnvironmentVariable, "3=/dev/pts/40,4=/dev/ttyUSB5");
  QtSerialLayer layer([] { return std::vector<std::string>{"/dev/ttyAMA0"}; });
  const PortOverrides result = layer.SetPortOverrides("3=/dev/pts/9,5=/dev/pts/41");
  EXPECT_TRUE(result.ok()) << result.error_text;
  EXPECT_EQ(layer.DeviceName(3), "/dev/pts/40");
  EXPECT_EQ(layer.DeviceName(4), "/dev/ttyUSB5");
  EXPECT_EQ(layer.DeviceName(5), "/dev/pts/41");
  EXPECT_EQ(layer.DeviceName(1), "/dev/ttyUSB0");
  EXPECT_EQ(layer.DeviceName(6), "") << "ttyUSB5 stands behind 4 only";
  EXPECT_EQ(layer.DeviceName(33), "/dev/ttyAMA0");

  // A bad entry is refused and named with its source; the good entries of both apply.
  qputenv(kPortsEnvironmentVariable, "3=/dev/pts/40,4");
  const PortOverrides refused = layer.SetPortOverrides("5=/dev/pts/41");
  EXPECT_EQ(refused.error, PortMapError::MalformedEntry);
  EXPECT_NE(refused.error_text.find("TQM26_PORTS"), std::string::npos) << refused.error_text;
  EXPECT_EQ(layer.DeviceName(3), "/dev/pts/40");
  EXPECT_EQ(layer.DeviceName(5), "/dev/pts/41");
  const PortOverrides both = layer.SetPortOverrides("x,6=/dev/pts/42,0=/dev/pts/43");
  EXPECT_NE(both.error_text.find("Ports/Map：端口映射项 \"x\""), std::string::npos)
      << both.error_text;
  EXPECT_NE(both.error_text.find("Ports/Map：端口映射项 \"0=/dev/pts/43\""), std::string::npos)
      << both.error_text;
  EXPECT_EQ(both.refused.size(), 3u);
  EXPECT_EQ(layer.DeviceName(6), "/dev/pts/42");
  qunsetenv(kPortsEnvironmentVariable);
}

}  // namespace
}  // namespace tqm
