#pragma once
// Hands every byte to a non-blocking descriptor, as both of the master's lines need: a device
// (write) and a network connection (send, without SIGPIPE on a closed peer).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tqm::master {

enum class Descriptor : uint8_t { Device, Socket };

// Writes all of `bytes`, again after a signal, and waits up to `stall_ms` for room whenever
// the descriptor is full. Empty when everything went out; otherwise why it stopped.
std::optional<std::string> WriteAll(int fd, std::span<const uint8_t> bytes, int stall_ms,
                                    Descriptor kind);

}  // namespace tqm::master
