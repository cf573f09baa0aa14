// Network port addresses: what is taken, and every refusal with its reason.
#include "serial/net_address.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

// Each row must parse with no error and give back the scheme, the host without IPv6 brackets, and
// the port as a number. The scheme word matches in any letter case, and leading zeros in the port
// are read as decimal, so 00502 gives 502. A modbus-tcp address may leave out the port and then
// gets 502.
TEST(NetAddress, ParsesBothSchemesNamesIpv4AndBracketedIpv6) {
  const struct {
    const char* text;
    NetScheme scheme;
    const char* host;
    uint16_t port;
  } rows[] = {
      {"tcp://192.168.1.20:4001", NetScheme::Tcp, "192.168.1.20", 4001},
      {"rfc2217://gateway-3.plant.local:7000", NetScheme::Rfc2217, "gateway-3.plant.local", 7000},
      {"RFC2217://localhost:1", NetScheme::Rfc2217, "localhost", 1},
      {"tcp://[::1]:65535", NetScheme::Tcp, "::1", 65535},
      {"tcp://[fe80::1:2]:00502", NetScheme::Tcp, "fe80::1:2", 502},
      // A Modbus TCP gateway takes Modbus's own port unless given another.
      {"modbus-tcp://cabinet-7", NetScheme::ModbusTcp, "cabinet-7", 502},
      {"Modbus-TCP://cabinet-7:1502", NetScheme::ModbusTcp, "cabinet-7", 1502},
      {"modbus-tcp://[::1]", NetScheme::ModbusTcp, "::1", 502},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_TRUE(HasNetScheme(row.text));
    const ParsedNetAddress parsed = ParseNetAddress(row.text);
    ASSERT_TRUE(parsed.address.has_value()) << parsed.refusal;
    EXPECT_EQ(parsed.error, NetAddressError::None);
    EXPECT_EQ(parsed.address->scheme, row.scheme);
    EXPECT_EQ(parsed.address->host, row.host);
    EXPECT_EQ(parsed.address->port, row.port);
  }
}

// Every row must give no address, the listed error kind, and a refusal text that contains the
// row's fragment. The fragment is often the offending part of the input itself, such as the bad
// port text or the host with its user part. A port too long for any integer is still reported as
// BadPort.
TEST(NetAddress, RefusesWithANamedReason) {
  const struct {
    const char* text;
    NetAddressError error;
    const char* names;  // a part of the reason the user reads
  } rows[] = {
      {"udp://host:1", NetAddressError::UnknownScheme, "udp"},
      {"tcp://:4001", NetAddressError::MissingHost, "主机"},
      {"tcp://host", NetAddressError::MissingPort, "端口号"},
      {"rfc2217://host", NetAddressError::MissingPort, "端口号"},
      {"modbus-tcp://host:", NetAddressError::MissingPort, "端口号"},
      {"modbus-tcp://:502", NetAddressError::MissingHost, "主机"},
      {"tcp://host:", NetAddressError::MissingPort, "端口号"},
      {"tcp://[::1]", NetAddressError::MissingPort, "端口号"},
      {"tcp://host:0", NetAddressError::BadPort, "1 到 65535"},
      {"tcp://host:65536", NetAddressError::BadPort, "65536"},
      {"tcp://host:99999999999999999999", NetAddressError::BadPort, "65535"},
      {"tcp://host:40a1", NetAddressError::BadPort, "40a1"},
      {"tcp://host:4001/path", NetAddressError::BadPort, "4001/path"},
      {"tcp://::1:4001", NetAddressError::UnbracketedIpv6, "方括号"},
      {"tcp://[::1:4001", NetAddressError::BadHost, "方括号"},
      {"tcp://[host]:4001", NetAddressError::BadHost, "IPv6"},
      {"tcp://user@host:4001", NetAddressError::BadHost, "user@host"},
      {"tcp://ho st:4001", NetAddressError::BadHost, "ho st"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const ParsedNetAddress parsed = ParseNetAddress(row.text);
    EXPECT_FALSE(parsed.address.has_value());
    EXPECT_EQ(parsed.error, row.error) << parsed.refusal;
    EXPECT_NE(parsed.refusal.find(row.names), std::string::npos) << parsed.refusal;
  }
}

// HasNetScheme only decides whether a text is meant as a network address. Plain device paths, a
// by-id path holding a colon and a text that starts with :// are not. An unknown scheme still
// counts, so that the parser refuses it with a reason instead of the text being opened as a device
// path.
TEST(NetAddress, OnlySchemeTextsAreNetworkPorts) {
  for (const char* device :
       {"/dev/ttyUSB0", "ttyUSB0", "COM7", "/dev/serial/by-id/usb-x:y", "://x"}) {
    SCOPED_TRACE(device);
    EXPECT_FALSE(HasNetScheme(device));
  }
  EXPECT_TRUE(HasNetScheme("udp://x:1")) << "a wrong scheme is refused, not taken for a path";
  // SchemeName gives the lower-case spelling that addresses use.
  EXPECT_EQ(SchemeName(NetScheme::Rfc2217), "rfc2217");
  EXPECT_EQ(SchemeName(NetScheme::Tcp), "tcp");
}

}  // namespace
}  // namespace tqm
