#pragma once
// A network port (tcp://HOST:PORT, rfc2217://HOST:PORT; serial/net_address.h) as a line for
// the master: a plain blocking TCP socket, with the RFC 2217 client on bytes
// (serial/rfc2217_client.h) for the server's line settings. Data goes out only once the
// server has acknowledged the settings, so no request reaches the module at the server's
// previous rate. A Modbus TCP gateway (modbus-tcp://HOST[:PORT]) gets each request in MBAP
// form through the bridge on bytes (serial/modbus_tcp_bridge.h) and hands back RTU frames, so
// the exchange above frames its replies as any line's.

#include "master/local_line.h"
#include "serial/net_address.h"

namespace tqm::master {

// The connection is made within this time or the port fails; an RFC 2217 server
// acknowledges the line settings within kSettleMs or the port fails.
inline constexpr int kConnectMs = 3000;
inline constexpr int kSettleMs = 2000;

// The server's refusal of a line setting is worded in the language of `texts`.
OpenResult OpenNetLine(const NetAddress& address, const LinkSettings& settings,
                       const ITranslator& texts = SourceTexts());

}  // namespace tqm::master
