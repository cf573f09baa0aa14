#pragma once
// The system calls of a network port: POSIX sockets (socket_posix.cpp) or Winsock
// (socket_win.cpp). The one place where the two differ, so that the network line above them
// (net_line) is written once. A socket here is non-blocking; waits are bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "master/line.h"

namespace tqm::master {

// A connected socket: a descriptor on POSIX, a SOCKET on Windows.
using SocketHandle = std::intptr_t;

enum class ConnectFault : uint8_t { HostNotFound, Refused, TimedOut, Other };
struct ConnectFailure {
  ConnectFault fault;
  std::string detail;  // the resolver's or the system's words
};

// Resolves `host` and connects to the first of its addresses that accepts before `deadline`
// (on the steady clock), with Nagle's delay off: frames are small and waited for.
std::variant<SocketHandle, ConnectFailure> ConnectTcp(const std::string& host, uint16_t port,
                                                      Micros deadline);

void CloseSocket(SocketHandle socket);

// What the socket holds now, without waiting: bytes, the peer's close, or a failure.
struct Received {
  std::size_t count = 0;
  bool closed = false;
  std::optional<std::string> error;
};
Received ReceiveNow(SocketHandle socket, std::span<uint8_t> buffer);

// Waits up to `timeout_ms` for bytes or the peer's close; the system's words when the wait
// itself fails.
std::optional<std::string> WaitReadable(SocketHandle socket, int timeout_ms);

// Hands every byte to the socket, waiting up to `stall_ms` whenever it is full (never
// raising SIGPIPE on a closed peer). Empty when everything went out; otherwise why not.
std::optional<std::string> SendAll(SocketHandle socket, std::span<const uint8_t> bytes,
                                   int stall_ms);

}  // namespace tqm::master
