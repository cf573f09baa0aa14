/*
 * Gives the master a TCP line over Winsock. ConnectTcp starts Winsock once, resolves the host, and
 * tries each address with a non-blocking connect bounded by one deadline, returning the socket as
 * an opaque SocketHandle. The socket stays non-blocking afterwards: ReceiveNow returns at once
 * with whatever has come, WaitReadable lets a caller sleep until data may be there, and SendAll
 * loops over partial sends, waiting for room when the send buffer is full.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "master/socket_calls.h"
#include "master/win_text.h"

namespace tqm::master {
namespace {

SOCKET Sock(SocketHandle socket) {
  return static_cast<SOCKET>(socket);
}

// Winsock is started once per process and left running to its end.
std::optional<std::string> StartWinsock() {
  static std::once_flag once;
  static int result = 0;
  // call_once runs WSAStartup on the first call only, and every later call returns the stored
  // result, so a failed startup is reported again each time without being retried.
  std::call_once(once, [] {
    WSADATA data{};
    result = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (result != 0) return "Winsock does not start: " + SystemMessage(static_cast<uint32_t>(result));
  return std::nullopt;
}

// Waits until `socket` can be written to (connected, or room to send) or has failed.
// 1: ready, 0: time is up, -1: the socket failed.
int WaitWritable(SOCKET socket, int timeout_ms) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  // A failed non-blocking connect shows up in the exception set, not in the write set.
  FD_SET(socket, &failed);
  // 2500 ms gives 2 s and 500000 µs; Winsock ignores select's first argument, so 0 is passed.
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int r = ::select(0, nullptr, &writable, &failed, &wait);
  if (r <= 0) return r < 0 ? -1 : 0;
  return FD_ISSET(socket, &failed) ? -1 : 1;
}

// Connects to one resolved address within the time left; the socket or a Winsock error.
SOCKET ConnectOne(const addrinfo& ai, Micros deadline, int& error) {
  const SOCKET s = ::socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol);
  if (s == INVALID_SOCKET) {
    error = ::WSAGetLastError();
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  ::ioctlsocket(s, FIONBIO, &non_blocking);
  // On a non-blocking socket, connect normally fails with WSAEWOULDBLOCK while the handshake goes
  // on; only other errors end this address.
  if (::connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) != 0 &&
      ::WSAGetLastError() != WSAEWOULDBLOCK) {
    error = ::WSAGetLastError();
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  const Micros left = deadline - SteadyClock().Now();
  // Rounded up to whole ms, so 1500 µs left waits 2 ms. A deadline already passed skips the wait
  // and counts as a timeout.
  const int r = left > 0 ? WaitWritable(s, static_cast<int>((left + 999) / 1000)) : 0;
  int so_error = 0;
  int len = sizeof so_error;
  if (r == 0) {
    error = WSAETIMEDOUT;
  } else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) !=
                 0 ||
             so_error != 0 || r < 0) {
    // SO_ERROR holds the connect's own failure, such as WSAECONNREFUSED, which ConnectTcp maps to
    // Refused.
    error = so_error != 0 ? so_error : ::WSAGetLastError();
  } else {
    // TCP_NODELAY sends each small frame at once instead of holding it back to merge with later
    // ones.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
  }
  ::closesocket(s);
  return INVALID_SOCKET;
}

}  // namespace

std::variant<SocketHandle, ConnectFailure> ConnectTcp(const std::string& host, uint16_t port,
                                                      Micros deadline) {
  if (auto failure = StartWinsock()) return ConnectFailure{ConnectFault::Other, *failure};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    return ConnectFailure{ConnectFault::HostNotFound, SystemMessage(static_cast<uint32_t>(gai))};
  }
  int error = 0;
  SOCKET s = INVALID_SOCKET;
  // Addresses are tried in resolver order until one connects, and all of them share one deadline.
  // `error` keeps only the last address's failure, which then picks the fault.
  for (const addrinfo* ai = found; ai && s == INVALID_SOCKET; ai = ai->ai_next) {
    s = ConnectOne(*ai, deadline, error);
  }
  ::freeaddrinfo(found);
  if (s != INVALID_SOCKET) return static_cast<SocketHandle>(s);
  const ConnectFault fault = error == WSAETIMEDOUT      ? ConnectFault::TimedOut
                             : error == WSAECONNREFUSED ? ConnectFault::Refused
                                                        : ConnectFault::Other;
  return ConnectFailure{fault, SystemMessage(static_cast<uint32_t>(error))};
}

void CloseSocket(SocketHandle socket) {
  ::closesocket(Sock(socket));
}

Received ReceiveNow(SocketHandle socket, std::span<uint8_t> buffer) {
  const int n = ::recv(Sock(socket), reinterpret_cast<char*>(buffer.data()),
                       static_cast<int>(buffer.size()), 0);
  if (n > 0) return {static_cast<std::size_t>(n), false, std::nullopt};
  if (n == 0) return {0, true, std::nullopt};
  const int error = ::WSAGetLastError();
  // The socket has nothing to read yet: the result is empty, neither closed nor failed.
  if (error == WSAEWOULDBLOCK || error == WSAEINTR) return {};
  return {0, false, SystemMessage(static_cast<uint32_t>(error))};
}

// Returns none both when data is there and when the time is up; only a failing select gives text.
// The caller then calls ReceiveNow to tell the two cases apart.
std::optional<std::string> WaitReadable(SocketHandle socket, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Sock(socket), &readable);
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (::select(0, &readable, nullptr, nullptr, &wait) < 0) {
    return SystemMessage(static_cast<uint32_t>(::WSAGetLastError()));
  }
  return std::nullopt;
}

std::optional<std::string> SendAll(SocketHandle socket, std::span<const uint8_t> bytes,
                                   int stall_ms) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = ::send(Sock(socket), reinterpret_cast<const char*>(bytes.data() + done),
                         static_cast<int>(bytes.size() - done), 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    const int error = ::WSAGetLastError();
    // When the send buffer is full, this waits up to stall_ms for room and tries again. A wait
    // that times out or fails falls through to the error below.
    if (n < 0 && error == WSAEWOULDBLOCK && WaitWritable(Sock(socket), stall_ms) > 0) continue;
    if (n < 0) return SystemMessage(static_cast<uint32_t>(error));
    return std::string("send failed");
  }
  return std::nullopt;
}

}  // namespace tqm::master
