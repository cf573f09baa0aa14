#include "gateway/config_values.h"

#include <algorithm>
#include <cctype>

#include "platform/english_texts.h"
#include "serial/net_address.h"

namespace tqm::gateway {
namespace {

bool IsSegmentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// The host and port of "HOST:PORT" by the network ports' own reader, as a tcp:// address.
std::variant<NetAddress, std::string> HostAndPort(std::string_view text) {
  // The reader only takes full addresses, so the scheme is added here; its refusal text is passed
  // back unchanged.
  const ParsedNetAddress parsed = ParseNetAddress("tcp://" + std::string(text), EnglishTexts());
  if (!parsed.address) return parsed.refusal;
  return *parsed.address;
}

struct BrokerScheme {
  std::string_view name;
  std::string_view as;  // what the MQTT client is given
  uint16_t default_port;
  bool tls;
};
constexpr BrokerScheme kBrokerSchemes[] = {
    {"tcp", "tcp", 1883, false},
    {"mqtt", "tcp", 1883, false},
    {"ssl", "ssl", 8883, true},
    {"mqtts", "ssl", 8883, true},
};

}  // namespace

std::variant<ListenAddress, std::string> ParseListenAddress(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(),
                                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return ParseListenAddress(std::string(kLoopback) + ":" + std::string(text));
  }
  auto parsed = HostAndPort(text);
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    // The reader's refusal is kept in parentheses after a hint on the expected form.
    return "give HOST:PORT, e.g. 127.0.0.1:5020 (" + *refusal + ")";
  }
  const NetAddress& address = std::get<NetAddress>(parsed);
  return ListenAddress{address.host, address.port};
}

std::optional<std::string> TopicSegmentProblem(std::string_view text) {
  if (text.empty() || text.size() > 64) return "must be 1 to 64 characters";
  if (!std::all_of(text.begin(), text.end(), IsSegmentChar)) {
    return "may hold only letters, digits, '-' and '_' (it is part of MQTT topics)";
  }
  return std::nullopt;
}

// Splits on '/' and checks each part as a segment, so "tqm26/site" passes, while "a//b", "/a" or
// "a/" refuse the empty part as shorter than 1 character.
std::optional<std::string> TopicPrefixProblem(std::string_view text) {
  if (text.empty()) return "must not be empty";
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    // For the last part, slash is npos, so slash - start is huge and substr takes the rest of the
    // text.
    const std::string_view segment = text.substr(start, slash - start);
    if (auto problem = TopicSegmentProblem(segment)) {
      return "each part between '/' " + *problem;
    }
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
}

std::optional<std::string> ClientIdProblem(std::string_view text) {
  if (text.empty() || text.size() > 128) return "must be 1 to 128 characters";
  return std::nullopt;
}

std::variant<std::string, BrokerRefusal> NormalizeBroker(std::string_view text) {
  const std::size_t sep = text.find("://");
  const std::string_view scheme = sep == std::string_view::npos ? "" : text.substr(0, sep);
  const auto row = std::find_if(std::begin(kBrokerSchemes), std::end(kBrokerSchemes),
                                [&](const BrokerScheme& s) { return s.name == scheme; });
  // A text without "://" gives an empty scheme, which no row matches, so sep is never npos past
  // this point.
  if (row == std::end(kBrokerSchemes)) {
    return BrokerRefusal{"give tcp://HOST:PORT or, with TLS, ssl://HOST:PORT"};
  }
  std::string rest(text.substr(sep + 3));
  auto parsed = HostAndPort(rest);
  if (std::holds_alternative<std::string>(parsed) && rest.find(':') == std::string::npos &&
      !rest.empty()) {
    rest += ":" + std::to_string(row->default_port);
    parsed = HostAndPort(rest);
  }
  if (auto* refusal = std::get_if<std::string>(&parsed)) return BrokerRefusal{*refusal};
  return std::string(row->as) + "://" + HostPortText(std::get<NetAddress>(parsed));
}

bool IsTlsBroker(std::string_view broker) {
  return broker.substr(0, 6) == "ssl://";
}

std::optional<std::string> LinePortProblem(std::string_view text) {
  if (HasNetScheme(text)) {
    const ParsedNetAddress parsed = ParseNetAddress(text, EnglishTexts());
    if (!parsed.address) return parsed.refusal;
    return std::nullopt;
  }
  // Anything without a network scheme must be an absolute device path; an empty text is refused
  // here.
  if (text.empty() || text.front() != '/') {
    return "give a device path (/dev/ttyUSB0, /dev/serial/by-id/...) or tcp://HOST:PORT or "
           "rfc2217://HOST:PORT";
  }
  return std::nullopt;
}

bool IsModuleRate(int64_t baud) {
  // A rate is valid when the "baud" parameter has an entry named by its decimal text: 9600 is
  // looked up as "9600".
  const Parameter* rates = FindParameter("baud");
  return FindEntry(*rates, std::string_view(std::to_string(baud))) != nullptr;
}

std::string ModuleRatesText() {
  std::string text;
  for (const Entry& entry : FindParameter("baud")->entries) {
    if (!text.empty()) text += ", ";
    text += entry.name;
  }
  return text;
}

}  // namespace tqm::gateway
