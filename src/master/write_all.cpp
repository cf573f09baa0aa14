/*
 * Loops until the descriptor has taken every byte, moving past partial writes, trying again after
 * EINTR and waiting on poll for POLLOUT when the descriptor reports EAGAIN.
 */
#include "master/write_all.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tqm::master {

std::optional<std::string> WriteAll(int fd, std::span<const uint8_t> bytes, int stall_ms,
                                    Descriptor kind) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const ssize_t n = kind == Descriptor::Socket
                          ? ::send(fd, bytes.data() + done, left, MSG_NOSIGNAL)
                          : ::write(fd, bytes.data() + done, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      // When poll times out after `stall_ms` or fails, the loop does not continue and the call
      // stops with the text for errno.
      if (::poll(&p, 1, stall_ms) > 0) continue;
    }
    if (n < 0) return std::strerror(errno);
    // A result of 0 sets no errno, so a fixed text is returned instead of looping.
    return kind == Descriptor::Socket ? "send failed" : "write failed";
  }
  return std::nullopt;
}

}  // namespace tqm::master
