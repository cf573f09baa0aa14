#pragma once
// Network ports: the address of a serial device server in place of a device name.
//   tcp://HOST:PORT      the bytes of the line over a plain TCP connection; the server's
//                        line settings are its own.
//   rfc2217://HOST:PORT  Telnet with the COM-PORT-OPTION: the tool sets the server's line.
//   modbus-tcp://HOST[:PORT]  a Modbus TCP gateway (port 502 unless given): each request in
//                        MBAP form, the unit id its station; the gateway sets its own line.
// HOST is a name, an IPv4 address or an IPv6 address in brackets ("tcp://[::1]:4001").
// Plain text in, a parsed address or a refusal with its reason out; no network is touched.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/texts.h"

namespace tqm {

enum class NetScheme { Tcp, Rfc2217, ModbusTcp };

struct NetAddress {
  NetScheme scheme = NetScheme::Tcp;
  std::string host;  // without the brackets of an IPv6 address
  uint16_t port = 0;
};

enum class NetAddressError {
  None,
  UnknownScheme,
  MissingHost,
  BadHost,
  UnbracketedIpv6,
  MissingPort,
  BadPort,
};

struct ParsedNetAddress {
  std::optional<NetAddress> address;
  NetAddressError error = NetAddressError::None;
  std::string refusal;  // why the text was refused, for the user; empty when parsed
};

// Whether `text` names a network port at all ("scheme://..."), right or wrong: such a text
// is never a device path, and is parsed (and perhaps refused) by ParseNetAddress.
bool HasNetScheme(std::string_view text);

// Parses "tcp://HOST:PORT", "rfc2217://HOST:PORT" or "modbus-tcp://HOST[:PORT]" (scheme in
// any case), port 1..65535.
// Refusals are worded in the language of `texts`.
ParsedNetAddress ParseNetAddress(std::string_view text, const ITranslator& texts = SourceTexts());

// "tcp", "rfc2217" or "modbus-tcp".
std::string_view SchemeName(NetScheme scheme);

// The port a scheme takes when the address names none; 0 where a port must be given.
uint16_t DefaultPort(NetScheme scheme);

// "HOST:PORT", an IPv6 host in brackets, as messages name the server.
std::string HostPortText(const NetAddress& address);

// "HOST:PORT" of the Modbus TCP gateway that the port `device` names; empty for any other
// port, a refused address included.
std::string ModbusGatewayOf(std::string_view device);

}  // namespace tqm
