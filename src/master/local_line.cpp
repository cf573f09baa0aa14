/*
 * Drives a local serial device through termios, on a non-blocking descriptor that Read waits on
 * with ppoll. OpenLocalLine opens the device, checks that it is a terminal, takes the exclusive
 * flag, then hands the descriptor to a LocalLine. It then configures the framing, applies the
 * optional kernel RS-485 mode and raises DTR and RTS. A failure before the handover closes the
 * descriptor directly; a later one is closed by the LocalLine's destructor. Read remembers a
 * hang-up, so the next empty read reports the line lost.
 */
#include "master/local_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "master/write_all.h"

namespace tqm::master {
namespace {

struct RateCode {
  int32_t baud;
  speed_t code;
};
// Configure accepts only these rates, so any other baud, 14400 say, is refused with
// SettingsRefused.
constexpr RateCode kRates[] = {{300, B300},     {600, B600},      {1200, B1200},   {2400, B2400},
                               {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                               {57600, B57600}, {115200, B115200}};

std::string Errno(int error_number) {
  return std::strerror(error_number);
}

class LocalLine : public ILine {
 public:
  LocalLine(std::string device, int fd) : device_(std::move(device)), fd_(fd) {}
  ~LocalLine() override {
    // Puts back whatever RS-485 mode EnableRs485 saved before the descriptor is closed.
    RestoreRs485Mode(fd_, rs485_previous_);
    // The exclusive flag belongs to the terminal, not to this descriptor: it would outlive
    // us wherever another descriptor keeps the terminal open (a simulator holds its
    // pseudo-terminal so), and lock every later user out. Qt SerialPort clears it too.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  LocalLine(const LocalLine&) = delete;
  LocalLine& operator=(const LocalLine&) = delete;

  std::optional<LineError> Configure(const LinkSettings& settings) override {
    const RateCode* rate = nullptr;
    for (const RateCode& r : kRates) {
      // With no match, rate stays null and the refusal below names the baud asked for.
      if (r.baud == settings.baud) rate = &r;
    }
    if (!rate) return Refused("no such rate " + std::to_string(settings.baud));
    if (settings.stop == StopSize::OneAndHalf) {
      return Refused("1.5 stop bits (a serial port sets 1 or 2 with 8 data bits)");
    }
    if (settings.parity == ParityKind::Mark || settings.parity == ParityKind::Space) {
      return Refused("mark or space parity");
    }
    // Starts from the current attributes and makes them raw. Every framing and flow-control flag
    // is then cleared before the asked ones are set, so nothing from an earlier configuration
    // remains. CLOCAL makes the port ignore the modem lines.
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return Refused(Errno(errno));
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    tio.c_cflag |= CS8;
    if (settings.stop == StopSize::Two) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (settings.parity != ParityKind::None) {
      // Parity checking on, as libmodbus does: a pseudo-terminal then shows even parity too.
      tio.c_cflag |= PARENB;
      tio.c_iflag |= INPCK;
      if (settings.parity == ParityKind::Odd) tio.c_cflag |= PARODD;
    }
    // With VMIN and VTIME at 0 on a non-blocking descriptor, read returns at once with what is
    // there; Read does its waiting through ppoll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, rate->code);
    ::cfsetospeed(&tio, rate->code);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Refused(Errno(errno));
    return std::nullopt;
  }

  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    // Any failure of the write is reported as the device lost.
    if (auto why = WriteAll(fd_, bytes, 1000, Descriptor::Device)) return Lost(*why);
    return std::nullopt;
  }

  ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    while (true) {
      // Reads before it waits, so bytes already waiting are returned without a poll. EAGAIN and
      // EINTR just mean nothing has come yet.
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return *Lost(Errno(errno));
      // End of file on a terminal: the other side hung up (a pseudo-terminal's master gone).
      if (n == 0 && hung_up_) return *Lost("the device hung up");
      // The deadline is on the steady clock, the same one Clock() returns. The time left is split
      // for ppoll: 1,500,000 µs becomes 1 s and 500,000,000 ns.
      const Micros left = deadline - SteadyClock().Now();
      if (left <= 0) return std::size_t{0};
      pollfd p{fd_, POLLIN, 0};
      const timespec wait{static_cast<time_t>(left / 1'000'000),
                          static_cast<long>(left % 1'000'000) * 1000};
      const int r = ::ppoll(&p, 1, &wait, nullptr);
      if (r < 0 && errno != EINTR) return *Lost(Errno(errno));
      // A hang-up with nothing readable only sets hung_up_. The next pass reads 0 bytes and
      // reports the line lost, while any bytes still waiting are handed over first.
      if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) hung_up_ = true;
      // POLLNVAL means the descriptor is no longer open, so the line is reported lost at once.
      if (r > 0 && (p.revents & POLLNVAL)) return *Lost("the device was closed");
    }
  }

  // Drops received bytes not yet read; output still queued is left alone.
  void DiscardInput() override {
    ::tcflush(fd_, TCIFLUSH);
  }
  IClock& Clock() override {
    return SteadyClock();
  }
  // Lets a caller wait on this descriptor alongside other lines.
  int PollHandle() const override { return fd_; }

  // 0, or the errno of the driver's refusal.
  int EnableRs485(const Rs485Mode& mode) {
    return SetRs485Mode(fd_, mode, rs485_previous_);
  }

 private:
  std::optional<LineError> Refused(const std::string& why) const {
    return LineError{LineFault::SettingsRefused,
                     device_ + ": the device does not take the line settings: " + why};
  }
  std::optional<LineError> Lost(const std::string& why) const {
    return LineError{LineFault::Lost, device_ + ": the device went away (" + why + ")"};
  }

  std::string device_;
  int fd_;
  bool hung_up_ = false;
  Rs485Previous rs485_previous_;
};

}  // namespace

LineError OpenErrorOf(const std::string& device, int error_number) {
  // ENOENT, ENODEV, ENXIO and ENOTDIR all mean the path does not lead to a device. EACCES and
  // EPERM name the group to join. Any other errno keeps its strerror text under Other.
  switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return {LineFault::NotFound, device + ": no such device"};
    case EACCES:
    case EPERM:
      return {LineFault::PermissionDenied,
              device +
                  ": permission denied; join the group that owns it (usually dialout: "
                  "sudo usermod -aG dialout $USER, then log in again)"};
    case EBUSY:
      return {LineFault::Busy, device + ": in use by another program (or by this one)"};
    default:
      return {LineFault::Other, device + ": " + Errno(error_number)};
  }
}

OpenResult OpenLocalLine(const std::string& device, const LinkSettings& settings,
                         const LineOptions& options, const ITranslator& texts) {
  // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK stops open and
  // read from waiting. O_CLOEXEC closes the descriptor in any program this one executes.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenErrorOf(device, errno);
  // A path that opens but is no terminal, such as a regular file, is refused before any terminal
  // ioctl.
  if (!::isatty(fd)) {
    ::close(fd);
    return LineError{LineFault::Other, device + ": not a serial device"};
  }
  // Exclusive: a second open (the window, another tool) fails with EBUSY.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    // Keeps the errno before close can overwrite it.
    const int e = errno;
    ::close(fd);
    return OpenErrorOf(device, e);
  }
  // From here the LocalLine owns the descriptor. Each early return below destroys it, which clears
  // the exclusive flag and closes the descriptor.
  auto line = std::make_unique<LocalLine>(device, fd);
  if (auto error = line->Configure(settings)) return *error;
  if (options.rs485) {
    // A nonzero result is the errno of the driver's refusal, which is worded through texts.
    if (const int refused = line->EnableRs485(*options.rs485)) {
      return LineError{LineFault::SettingsRefused,
                       Rs485RefusalText(device, refused, options.rs485_setting, texts)};
    }
  }
  // DTR and RTS on, as the window sets them; a pseudo-terminal has no modem lines.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd, TIOCMBIS, &lines);
  // The LocalLine is returned as an ILine, and the caller owns it.
  return std::unique_ptr<ILine>(std::move(line));
}

}  // namespace tqm::master
