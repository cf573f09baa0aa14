// Network port addresses: any text is taken or refused with a reason. What is taken has a
// host and a port in 1..65535 that the text itself shows after its last colon, and its
// scheme with its host:port text reads back to the same address.

#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "serial/net_address.h"

namespace {

bool SameAddress(const tqm::NetAddress& a, const tqm::NetAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  const std::string_view text = in.RestText();

  const ParsedNetAddress parsed = ParseNetAddress(text);
  if (!parsed.address) {
    fuzz::Require(parsed.error != NetAddressError::None, "a refusal names its kind");
    fuzz::Require(!parsed.refusal.empty(), "a refusal says why");
    return 0;
  }
  const NetAddress& address = *parsed.address;
  fuzz::Require(parsed.error == NetAddressError::None && parsed.refusal.empty(),
                "an address taken carries no refusal");
  fuzz::Require(HasNetScheme(text), "an address taken names a network port");
  fuzz::Require(!address.host.empty(), "an address has a host");
  fuzz::Require(address.port >= 1, "ports 1..65535 only");

  // The text's own reading: host before the last colon (brackets off), the port after it
  // as decimal digits (leading zeros allowed).
  const std::string_view rest = text.substr(text.find("://") + 3);
  const auto colon = rest.rfind(':');
  fuzz::Require(colon != std::string_view::npos, "an address taken has a port");
  std::string_view host = rest.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  fuzz::Require(address.host == host, "the host is the text before the port");
  const std::string_view digits = rest.substr(colon + 1);
  uint32_t port = 0;
  for (char c : digits) {
    fuzz::Require(c >= '0' && c <= '9', "the port is digits only");
    port = port * 10 + static_cast<uint32_t>(c - '0');
    fuzz::Require(port <= 65535, "ports 1..65535 only");
  }
  fuzz::Require(port == address.port, "the port is the number the text shows");

  const std::string again = std::string(SchemeName(address.scheme)) + "://" + HostPortText(address);
  const ParsedNetAddress reparsed = ParseNetAddress(again);
  fuzz::Require(reparsed.address && SameAddress(*reparsed.address, address),
                "the address's own text reads back to the same address");
  return 0;
}
