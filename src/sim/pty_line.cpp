/*
 * Opens a pseudo-terminal pair and keeps both ends open for the object's life. The master is the
 * simulator's non-blocking read and write end. The slave end is only queried or flushed, for the
 * program's termios and its unread byte count. An optional symbolic link to the slave's path is
 * made on request and removed in the destructor if it still points there.
 */
#include "sim/pty_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/line_settings.h"

namespace tqm::sim {
namespace {

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

std::variant<std::unique_ptr<PtyLine>, LineError> PtyLine::Open() {
  int master = -1, slave = -1;
  // openpty applies these settings (baud 0, no parity, one stop bit) to the slave, so the line
  // starts unusable until a program sets a rate.
  termios initial = ToTermios(LineSettings{0, Parity::None, StopBits::One});
  if (openpty(&master, &slave, nullptr, &initial, nullptr) != 0) {
    return LineError{ErrnoText("cannot open a pseudo-terminal")};
  }
  const char* name = ttyname(slave);
  if (!name) {
    // The error text is built before the closes, so errno still holds ttyname's failure and not a
    // later one.
    const LineError error{ErrnoText("cannot name the pseudo-terminal")};
    close(master);
    close(slave);
    return error;
  }
  std::string path = name;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Only the master is made non-blocking: the slave is never read or written here.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyLine>(new PtyLine(master, slave, std::move(path)));
}

PtyLine::PtyLine(int master, int slave, std::string path)
    : master_(master), slave_(slave), path_(std::move(path)) {}

PtyLine::~PtyLine() {
  if (!linkPath_.empty()) {
    // Remove the link only while it is still ours.
    char target[4096];
    // readlink does not terminate the buffer, so only the n bytes it returns are compared.
    const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
    // A link that now points elsewhere, for example to another run's device, is left in place.
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == path_) {
      unlink(linkPath_.c_str());
    }
  }
  close(slave_);
  close(master_);
}

std::optional<LineError> PtyLine::CreateLink(const std::string& linkPath) {
  struct stat st {};
  // lstat examines the link itself, so a dangling link left by a killed run is still found and
  // replaced.
  if (lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return LineError{linkPath + " exists and is not a symbolic link"};
    if (unlink(linkPath.c_str()) != 0) return LineError{ErrnoText("cannot replace " + linkPath)};
  }
  if (symlink(path_.c_str(), linkPath.c_str()) != 0) {
    return LineError{ErrnoText("cannot create the link " + linkPath)};
  }
  linkPath_ = linkPath;
  return std::nullopt;
}

std::optional<termios> PtyLine::ProgramTermios() const {
  termios t{};
  if (tcgetattr(slave_, &t) != 0) return std::nullopt;
  return t;
}

int PtyLine::UnreadByProgram() const {
  int n = 0;
  // A failed query counts as nothing unread.
  if (ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return n;
}

void PtyLine::DropUnread() {
  tcflush(slave_, TCIFLUSH);
}

long PtyLine::Read(std::span<uint8_t> into) {
  const ssize_t n = read(master_, into.data(), into.size());
  // EAGAIN and EINTR mean nothing this time and give 0; any other error gives -1.
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return n;
}

long PtyLine::Write(std::span<const uint8_t> bytes) {
  const ssize_t n = write(master_, bytes.data(), bytes.size());
  if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
  return n;
}

}  // namespace tqm::sim
