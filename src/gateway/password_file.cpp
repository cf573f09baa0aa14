/*
 * Reads the broker password from a file and refuses it when others may read or write it.
 * ReadPasswordFile opens the file first, then checks the descriptor's type and mode, and only then
 * reads the first line. PasswordFileModeRefusal judges the mode alone, by path.
 */
#include "gateway/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tqm::gateway {
namespace {

// Read or written by others: refused, with the mode and the command that closes it.
std::optional<PasswordRefusal> ModeRefusal(const std::string& path, mode_t mode) {
  if (!(mode & (S_IROTH | S_IWOTH))) return std::nullopt;
  char text[8];
  // The mask keeps the permission and special bits and drops the file type, so mode 0100644 prints
  // as "0644", which is refused for its other-read bit.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return PasswordRefusal{"password file " + path + " may be read by others (mode " + text +
                         "); not using it: chmod o-rw " + path};
}

}  // namespace

std::optional<PasswordRefusal> PasswordFileModeRefusal(const std::string& path) {
  struct stat info {};
  // A file that cannot be looked at gives no refusal here.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return ModeRefusal(path, info.st_mode);
}

std::variant<std::string, PasswordRefusal> ReadPasswordFile(const std::string& path) {
  // Opened first and judged by its descriptor, so the file checked is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return PasswordRefusal{"password file " + path + " cannot be read: " + std::strerror(errno)};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return PasswordRefusal{"password file " + path + " is not a plain file"};
  }
  if (auto refusal = ModeRefusal(path, info.st_mode)) {
    ::close(fd);
    return *refusal;
  }
  std::string text;
  char chunk[512];
  // The size is checked before each read, so a long file yields at least 4096 bytes and at most
  // one chunk more.
  while (text.size() < 4096) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // An interrupted read is retried. End of file or any other error ends the loop, keeping what
    // was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // "secret\r\n" keeps "secret"; a file beginning with a line end is refused as empty.
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  if (text.empty()) return PasswordRefusal{"password file " + path + " is empty"};
  return text;
}

}  // namespace tqm::gateway
