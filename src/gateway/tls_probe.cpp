#include "gateway/tls_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <variant>

#include "gateway/config_values.h"
#include "master/socket_calls.h"
#include "platform/english_texts.h"
#include "serial/net_address.h"

namespace tqm::gateway {
namespace {

// A blocking TCP connection to `target` whose reads and writes give up after `timeout_ms`,
// or the reason there is none.
std::variant<int, std::string> Dial(const TlsTarget& target, int timeout_ms) {
  // The connect deadline is counted in microseconds, so 3000 ms is now plus 3,000,000 µs.
  auto connected = master::ConnectTcp(target.host, target.port,
                                      master::SteadyClock().Now() + timeout_ms * master::Micros{1000});
  if (const auto* failure = std::get_if<master::ConnectFailure>(&connected)) {
    return (failure->fault == master::ConnectFault::HostNotFound
                ? "the broker's host cannot be found: "
                : "the broker cannot be reached there: ") +
           failure->detail;
  }
  const int fd = static_cast<int>(std::get<master::SocketHandle>(connected));
  // OpenSSL's handshake below is a blocking one.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The millisecond timeout is split into seconds and microseconds: 1500 ms gives {1, 500000}. It
  // then bounds every blocking read and write of the handshake.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

}  // namespace

std::optional<TlsTarget> TlsTargetOf(const std::string& broker) {
  if (!IsTlsBroker(broker)) return std::nullopt;
  // The host and port by the network ports' own reader, as the configuration read them.
  const ParsedNetAddress parsed = ParseNetAddress("tcp://" + broker.substr(6), EnglishTexts());
  if (!parsed.address) return std::nullopt;
  TlsTarget target;
  target.host = parsed.address->host;
  target.port = parsed.address->port;
  return target;
}

std::optional<std::string> TlsFailure(const TlsTarget& target, int timeout_ms) {
  auto dialed = Dial(target, timeout_ms);
  if (auto* why = std::get_if<std::string>(&dialed)) return *why;
  const int fd = std::get<int>(dialed);

  std::unique_ptr<SSL_CTX, decltype(&::SSL_CTX_free)> ctx(::SSL_CTX_new(::TLS_client_method()),
                                                         &::SSL_CTX_free);
  if (!ctx) {
    ::close(fd);
    return std::string("OpenSSL cannot make a context");
  }
  // An empty CA file means the system's default CA paths are trusted instead.
  const bool loaded = target.ca_file.empty()
                          ? ::SSL_CTX_set_default_verify_paths(ctx.get()) == 1
                          : ::SSL_CTX_load_verify_locations(ctx.get(), target.ca_file.c_str(),
                                                            nullptr) == 1;
  if (!loaded) {
    ::close(fd);
    ::ERR_clear_error();
    return "the CA file " + target.ca_file + " cannot be read as PEM certificates";
  }
  ::SSL_CTX_set_verify(ctx.get(), target.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, decltype(&::SSL_free)> ssl(::SSL_new(ctx.get()), &::SSL_free);
  ::SSL_set_fd(ssl.get(), fd);
  // in6_addr is large enough for either family, so one buffer serves both parse attempts.
  in6_addr any{};
  const bool is_address = ::inet_pton(AF_INET, target.host.c_str(), &any) == 1 ||
                          ::inet_pton(AF_INET6, target.host.c_str(), &any) == 1;
  // SNI is sent only for names, because TLS server names may not be IP literals.
  if (!is_address) ::SSL_set_tlsext_host_name(ssl.get(), target.host.c_str());
  if (target.verify) {
    X509_VERIFY_PARAM* param = ::SSL_get0_param(ssl.get());
    if (is_address) {
      ::X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str());
    } else {
      ::X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0);
    }
  }
  std::optional<std::string> failure;
  if (::SSL_connect(ssl.get()) != 1) {
    // A failed verification names its cause first, with name or address mismatches worded apart.
    // Otherwise the last OpenSSL error is used, and with none the broker is taken to have closed
    // the connection.
    const long verified = ::SSL_get_verify_result(ssl.get());
    if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      failure = std::string("certificate verify failed: its certificate does not name that host (") +
                ::X509_verify_cert_error_string(verified) + ")";
    } else if (verified != X509_V_OK) {
      failure = std::string("certificate verify failed: ") + ::X509_verify_cert_error_string(verified);
    } else if (const unsigned long error = ::ERR_peek_last_error(); error != 0) {
      char text[256];
      ::ERR_error_string_n(error, text, sizeof text);
      failure = std::string("the TLS handshake failed: ") + text;
    } else {
      failure = "the TLS handshake failed: the broker closed the connection";
    }
  } else {
    ::SSL_shutdown(ssl.get());
  }
  ::ERR_clear_error();
  // The SSL object is freed before its socket is closed, and the context is freed by its
  // unique_ptr on return.
  ssl.reset();
  ::close(fd);
  return failure;
}

}  // namespace tqm::gateway
