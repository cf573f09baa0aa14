/*
 * Opens a non-blocking TCP listener, reports the port it was bound to, and formats a peer's
 * address for the log. ListenTcp resolves the host for a passive socket with a numeric service,
 * then tries the results in the order they come and keeps the first that both binds and listens.
 * When none succeeds, it returns the text of the last error.
 */
#include "gateway/listen_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tqm::gateway {

std::string PeerText(const sockaddr_storage& peer) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  ::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, host, sizeof host, port,
                sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  const std::string h(host);
  // A host that holds a colon is bracketed, so "::1" with port 40112 gives "[::1]:40112".
  return (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + port;
}

std::variant<int, std::string> ListenTcp(const ListenAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (const int rc = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return std::string(::gai_strerror(rc));
  }
  // This stays the reason only when the loop tries no entry at all.
  std::string failure = "no address";
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      failure = std::strerror(errno);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A backlog of 16; on success the loop breaks with fd still open.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 16) == 0) break;
    failure = std::strerror(errno);
    ::close(fd);
    // Resetting fd means that when the last entry fails, the loop ends with -1 and the failure
    // text is returned.
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) return failure;
  return fd;
}

int BoundPort(int listen_fd) {
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&bound), &size);
  // The port field is chosen by the address family and turned from network to host byte order.
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

}  // namespace tqm::gateway
