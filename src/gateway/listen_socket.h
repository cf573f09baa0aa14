#pragma once
// The listening sockets of the gateway's doors on a line (the shared line, the Modbus TCP
// door): a non-blocking TCP listener at a configured address, the port it got, and a
// client's address as the log names it.

#include <sys/socket.h>

#include <string>
#include <variant>

#include "gateway/config.h"

namespace tqm::gateway {

// The listening descriptor, or the system's reason.
std::variant<int, std::string> ListenTcp(const ListenAddress& address);
// The port a listening descriptor is bound to (the one the system chose for port 0).
int BoundPort(int listen_fd);
// "127.0.0.1:40112", "[::1]:40112".
std::string PeerText(const sockaddr_storage& peer);

}  // namespace tqm::gateway
