#pragma once
// Why a TLS connection to the broker fails, in OpenSSL's own words. The MQTT client reports
// only that its TLS connect failed; its error callback hands OpenSSL's text over through a
// context its own copies of the options leave dangling, so it is not used. When a connect
// to an ssl:// broker fails, this makes the same handshake once more by itself (the CA file
// or the system's CAs, the host's name or address checked as the client checks them) and
// says what went wrong.

#include <cstdint>
#include <optional>
#include <string>

namespace tqm::gateway {

struct TlsTarget {
  std::string host;  // a name or an address, without brackets
  uint16_t port = 0;
  std::string ca_file;  // "" : the system's CAs
  bool verify = true;
};

// "ssl://HOST:PORT" into its host and port; none for anything else.
std::optional<TlsTarget> TlsTargetOf(const std::string& broker);

// The reason the handshake with `target` fails ("certificate verify failed: unable to get
// local issuer certificate"), or none when it succeeds. Gives up after `timeout_ms`.
std::optional<std::string> TlsFailure(const TlsTarget& target, int timeout_ms = 3000);

}  // namespace tqm::gateway
