#include "gateway/tls_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <variant>

namespace tqm::gateway {
namespace {

// A TCP connection to `target`, or the reason there is none.
std::variant<int, std::string> Dial(const TlsTarget& target, int timeout_ms) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  if (const int rc = ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return std::string("the broker's host cannot be found: ") + ::gai_strerror(rc);
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  std::string why = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = ::poll(&p, 1, timeout_ms) == 1 ? 0 : -1;
      int error = rc == 0 ? 0 : ETIMEDOUT;
      socklen_t size = sizeof error;
      if (rc == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
      errno = error;
      rc = error == 0 ? 0 : -1;
    }
    if (rc == 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      return fd;
    }
    why = std::strerror(errno);
    ::close(fd);
  }
  return "the broker cannot be reached there: " + why;
}

}  // namespace

std::optional<TlsTarget> TlsTargetOf(const std::string& broker) {
  constexpr std::string_view kScheme = "ssl://";
  if (broker.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  const std::string rest = broker.substr(kScheme.size());
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon + 1 == rest.size()) return std::nullopt;
  TlsTarget target;
  target.host = rest.substr(0, colon);
  if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']') {
    target.host = target.host.substr(1, target.host.size() - 2);
  }
  unsigned long port = 0;
  try {
    port = std::stoul(rest.substr(colon + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (target.host.empty() || port == 0 || port > 65535) return std::nullopt;
  target.port = static_cast<uint16_t>(port);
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
  in6_addr any{};
  const bool is_address = ::inet_pton(AF_INET, target.host.c_str(), &any) == 1 ||
                          ::inet_pton(AF_INET6, target.host.c_str(), &any) == 1;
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
  ssl.reset();
  ::close(fd);
  return failure;
}

}  // namespace tqm::gateway
