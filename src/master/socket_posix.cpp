/*
 * The POSIX side of the socket calls. It connects without blocking, trying each resolved address
 * in turn under one shared deadline, then receives without waiting, waits with poll, and sends
 * through WriteAll. Errno values become strerror text, and the last attempt's errno picks the
 * connect fault.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "master/socket_calls.h"
#include "master/write_all.h"

namespace tqm::master {
namespace {

int Fd(SocketHandle socket) {
  return static_cast<int>(socket);
}

// Connects to one resolved address within the time left; the socket or an errno.
int ConnectOne(const addrinfo& ai, Micros deadline, int& error) {
  // SOCK_NONBLOCK makes connect return at once with EINPROGRESS, so poll can bound it;
  // SOCK_CLOEXEC keeps the descriptor out of child processes.
  const int fd =
      ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0 && errno != EINPROGRESS) {
    error = errno;
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  const Micros left = deadline - SteadyClock().Now();
  // Waits until the socket is writable, rounding the time up to milliseconds. With no time left, r
  // is 0 and counts as a timeout.
  const int r = left > 0 ? ::poll(&p, 1, static_cast<int>((left + 999) / 1000)) : 0;
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (r <= 0) {
    error = ETIMEDOUT;
  } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) {
    error = so_error != 0 ? so_error : errno;
  } else {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

std::variant<SocketHandle, ConnectFailure> ConnectTcp(const std::string& host, uint16_t port,
                                                      Micros deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) return ConnectFailure{ConnectFault::HostNotFound, ::gai_strerror(gai)};
  int error = 0;
  int fd = -1;
  // All addresses share one deadline. If the first address uses it all, later ones get r of 0 and
  // ETIMEDOUT.
  for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(*ai, deadline, error);
  }
  ::freeaddrinfo(found);
  if (fd >= 0) return SocketHandle{fd};
  const ConnectFault fault = error == ETIMEDOUT      ? ConnectFault::TimedOut
                             : error == ECONNREFUSED ? ConnectFault::Refused
                                                     : ConnectFault::Other;
  return ConnectFailure{fault, std::strerror(error)};
}

void CloseSocket(SocketHandle socket) {
  ::close(Fd(socket));
}

Received ReceiveNow(SocketHandle socket, std::span<uint8_t> buffer) {
  const ssize_t n = ::recv(Fd(socket), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n > 0) return {static_cast<std::size_t>(n), false, std::nullopt};
  if (n == 0) return {0, true, std::nullopt};
  // These errnos mean nothing is there yet: count 0, not closed, no error.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {};
  return {0, false, std::strerror(errno)};
}

std::optional<std::string> WaitReadable(SocketHandle socket, int timeout_ms) {
  pollfd p{Fd(socket), POLLIN, 0};
  // An interrupted poll, like a timeout, ends the wait without error; the caller tries the socket
  // again.
  if (::poll(&p, 1, timeout_ms) < 0 && errno != EINTR) return std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> SendAll(SocketHandle socket, std::span<const uint8_t> bytes,
                                   int stall_ms) {
  return WriteAll(Fd(socket), bytes, stall_ms, Descriptor::Socket);
}

}  // namespace tqm::master
