// Network ports in the port map: kept as written on every system, refused with the
// parser's reason when the address is wrong, and never given an automatic number.
#include <gtest/gtest.h>

#include "serial/port_map.h"

namespace tqm {
namespace {

// Ordinary device names are respelled according to the naming, but a network address is stored
// exactly as written, an upper-case scheme included. Only the spaces around entries are trimmed,
// and BuildPortMap passes the text on unchanged.
TEST(PortMapNetwork, AddressesAreKeptAsWrittenOnBothSystems) {
  for (PortNaming naming : {PortNaming::Linux, PortNaming::Windows}) {
    SCOPED_TRACE(naming == PortNaming::Linux ? "Linux" : "Windows");
    const PortOverrides r = ParsePortOverrides(
        "3=rfc2217://gateway-3:4001, 4=tcp://[::1]:502 ,5=TCP://10.0.0.7:4002", naming);
    ASSERT_TRUE(r.ok()) << r.error_text;
    EXPECT_EQ(r.ports.at(3), "rfc2217://gateway-3:4001");
    EXPECT_EQ(r.ports.at(4), "tcp://[::1]:502");
    EXPECT_EQ(r.ports.at(5), "TCP://10.0.0.7:4002");
    const PortMap map = BuildPortMap({}, r.ports, naming);
    EXPECT_EQ(map.Device(3), "rfc2217://gateway-3:4001");
  }
}

TEST(PortMapNetwork, AWrongAddressIsRefusedWithTheParsersReason) {
  const struct {
    const char* text;
    const char* reason;
  } rows[] = {
      {"3=udp://gateway:4001", "udp"},
      {"3=tcp://gateway:70000", "65535"},
      {"3=tcp://gateway", "端口号"},
      {"3=tcp://::1:4001", "方括号"},
  };
  // The error text must name both the parser's reason and the entry itself. substr(2) drops the
  // leading "3=", so the search looks for the address alone.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const PortOverrides r = ParsePortOverrides(row.text, PortNaming::Linux);
    EXPECT_EQ(r.error, PortMapError::MalformedEntry);
    EXPECT_NE(r.error_text.find(row.reason), std::string::npos) << r.error_text;
    EXPECT_NE(r.error_text.find(std::string(row.text).substr(2)), std::string::npos)
        << "the entry is named";
  }
}

// Duplicate devices are found by comparing the whole address text, so the same host and port under
// two schemes count as two different devices.
TEST(PortMapNetwork, OneAddressCannotStandBehindTwoNumbers) {
  const PortOverrides r = ParsePortOverrides("3=tcp://h:1,4=tcp://h:1", PortNaming::Linux);
  EXPECT_EQ(r.error, PortMapError::DuplicateDevice);
  EXPECT_TRUE(ParsePortOverrides("3=tcp://h:1,4=rfc2217://h:1", PortNaming::Linux).ok())
      << "two kinds of port on one server are two ports";
}

}  // namespace
}  // namespace tqm
