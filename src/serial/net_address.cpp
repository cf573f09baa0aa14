/*
 * Parses and prints network-port addresses: a scheme from kSchemes, then a host, plain or in
 * brackets, then a port that only a scheme with a default may leave out. Each failed check returns
 * at once with one NetAddressError kind and one refusal text, taken through the translator.
 * HostPortText writes the brackets back, and ModbusGatewayOf chains the parser and the printer to
 * name a gateway.
 */
#include "serial/net_address.h"

#include <algorithm>
#include <cctype>

namespace tqm {
namespace {

constexpr std::string_view kSeparator = "://";
// Each refusal is one text of the context "SerialPort" (platform/texts.h), one literal.
std::string Example(const ITranslator& texts) {
  return texts.translate("SerialPort", "如 rfc2217://192.168.1.20:4001");
}

struct SchemeRow {
  std::string_view name;
  NetScheme scheme;
  uint16_t default_port;  // 0: the address must name its port
};
constexpr SchemeRow kSchemes[] = {{"tcp", NetScheme::Tcp, 0},
                                  {"rfc2217", NetScheme::Rfc2217, 0},
                                  {"modbus-tcp", NetScheme::ModbusTcp, 502}};

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Letters, digits, '-', '.' and '_' (found in some local names): no blanks, no '/', '@'
// or ':' that would make the text mean something else.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

ParsedNetAddress Refuse(NetAddressError error, std::string why) {
  ParsedNetAddress r;
  r.error = error;
  r.refusal = std::move(why);
  return r;
}

}  // namespace

bool HasNetScheme(std::string_view text) {
  const auto sep = text.find(kSeparator);
  return sep != std::string_view::npos && sep > 0 &&
         std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
         });
}

std::string_view SchemeName(NetScheme scheme) {
  for (const auto& row : kSchemes) {
    if (row.scheme == scheme) return row.name;
  }
  return {};
}

uint16_t DefaultPort(NetScheme scheme) {
  for (const auto& row : kSchemes) {
    if (row.scheme == scheme) return row.default_port;
  }
  return 0;
}

ParsedNetAddress ParseNetAddress(std::string_view text, const ITranslator& texts) {
  const auto sep = text.find(kSeparator);
  if (sep == std::string_view::npos) {
    return Refuse(
        NetAddressError::UnknownScheme,
        WithArgs(texts.translate("SerialPort", "网络端口应以 tcp://、rfc2217:// 或 modbus-tcp:// 开头，%1"),
                 {Example(texts)}));
  }
  // The scheme is matched without regard to case, so "TCP" finds the tcp row.
  const std::string_view scheme_text = text.substr(0, sep);
  const auto row = std::find_if(std::begin(kSchemes), std::end(kSchemes), [&](const SchemeRow& r) {
    return EqualNoCase(r.name, scheme_text);
  });
  if (row == std::end(kSchemes)) {
    return Refuse(
        NetAddressError::UnknownScheme,
        WithArgs(
            texts.translate("SerialPort", "不支持的网络端口类型 \"%1\"：应为 tcp://、rfc2217:// 或 modbus-tcp://"),
            {scheme_text}));
  }
  std::string_view rest = text.substr(sep + kSeparator.size());

  std::string_view host;
  std::string_view after_host;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) {
      return Refuse(NetAddressError::BadHost,
                    texts.translate("SerialPort", "IPv6 地址缺少右方括号，如 tcp://[::1]:4001"));
    }
    // Example: "[::1]:4001" gives host "::1" and leaves ":4001". "[]" gives an empty host, which
    // holds no ':' and is refused below.
    host = rest.substr(1, close - 1);
    after_host = rest.substr(close + 1);
    if (host.find(':') == std::string_view::npos ||
        !std::all_of(host.begin(), host.end(), IsIpv6Char)) {
      return Refuse(
          NetAddressError::BadHost,
          WithArgs(texts.translate("SerialPort", "方括号内应为 IPv6 地址：\"%1\""), {host}));
    }
  } else {
    // With no colon, the host is the whole rest and after_host stays empty, which the port checks
    // below treat as no port.
    const auto colon = rest.find(':');
    host = rest.substr(0, colon);
    after_host = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
    // Two colons outside brackets can only be an unbracketed IPv6 address, so this is refused
    // before the host check would report bad characters.
    if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos) {
      return Refuse(NetAddressError::UnbracketedIpv6,
                    texts.translate("SerialPort", "IPv6 地址应写在方括号内，如 tcp://[::1]:4001"));
    }
    if (host.empty()) {
      return Refuse(
          NetAddressError::MissingHost,
          WithArgs(texts.translate("SerialPort", "缺少主机名或地址，%1"), {Example(texts)}));
    }
    if (!std::all_of(host.begin(), host.end(), IsHostChar)) {
      return Refuse(NetAddressError::BadHost,
                    WithArgs(texts.translate("SerialPort", "主机名 \"%1\" 含有无效字符"), {host}));
    }
  }

  // Only a scheme with a nonzero default port (modbus-tcp, 502) may end right after the host.
  if (after_host.empty() && row->default_port != 0) {
    ParsedNetAddress result;
    result.address = NetAddress{row->scheme, std::string(host), row->default_port};
    return result;
  }
  // This is also reached for brackets followed by anything but ':', as in "[::1]x", and for a bare
  // trailing colon.
  if (after_host.empty() || after_host.front() != ':' || after_host.size() == 1) {
    return Refuse(NetAddressError::MissingPort,
                  WithArgs(texts.translate("SerialPort", "缺少端口号，%1"), {Example(texts)}));
  }
  const std::string_view digits = after_host.substr(1);
  long value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) {
      value = -1;
      break;
    }
    // The value saturates at 1000000, so a long run of digits cannot overflow and still fails the
    // range test; a non-digit sets -1 for the same refusal. Example: "4001" gives 4001, while "0"
    // and "70000" are refused.
    value = std::min<long>(value * 10 + (c - '0'), 1000000);
  }
  if (value < 1 || value > 65535) {
    return Refuse(
        NetAddressError::BadPort,
        WithArgs(texts.translate("SerialPort", "端口号 \"%1\" 应为 1 到 65535 之间的数字"),
                 {digits}));
  }

  ParsedNetAddress result;
  result.address = NetAddress{row->scheme, std::string(host), static_cast<uint16_t>(value)};
  return result;
}

std::string HostPortText(const NetAddress& address) {
  // A colon in the host can only come from a bracketed IPv6 address, so it decides the brackets:
  // host "::1" with port 4001 gives "[::1]:4001".
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

std::string ModbusGatewayOf(std::string_view device) {
  // Texts without a scheme are skipped before parsing; any refusal comes out in the source texts
  // and is discarded.
  if (!HasNetScheme(device)) return {};
  const ParsedNetAddress parsed = ParseNetAddress(device);
  if (!parsed.address || parsed.address->scheme != NetScheme::ModbusTcp) return {};
  return HostPortText(*parsed.address);
}

}  // namespace tqm
