#include "master/net_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "master/write_all.h"
#include "serial/rfc2217_client.h"

namespace tqm::master {
namespace {

std::string HostPort(const NetAddress& a) {
  return std::string(SchemeName(a.scheme)) + "://" + HostPortText(a);
}

ComStopSize ToCom(StopSize s) {
  switch (s) {
    case StopSize::Two:
      return ComStopSize::Two;
    case StopSize::OneAndHalf:
      return ComStopSize::OneAndHalf;
    case StopSize::One:
      break;
  }
  return ComStopSize::One;
}

class NetLine : public ILine {
 public:
  NetLine(const NetAddress& address, int fd, const ITranslator& texts)
      : address_(address), fd_(fd) {
    if (address.scheme == NetScheme::Rfc2217) {
      telnet_ = std::make_unique<Rfc2217Client>(Rfc2217Client::LogSink{}, texts);
      telnet_->Start();
    }
  }
  ~NetLine() override { ::close(fd_); }
  NetLine(const NetLine&) = delete;
  NetLine& operator=(const NetLine&) = delete;

  std::optional<LineError> Configure(const LinkSettings& settings) override {
    if (!telnet_) return std::nullopt;  // a raw port keeps the server's settings
    telnet_->SetLine({static_cast<uint32_t>(settings.baud), 8, ComParityOf(settings.parity),
                      ToCom(settings.stop)});
    telnet_->SetControl(ComControl::NoFlowControl);
    telnet_->SetControl(ComControl::DtrOn);
    telnet_->SetControl(ComControl::RtsOn);
    const Micros deadline = SteadyClock().Now() + Micros{kSettleMs} * 1000;
    while (!telnet_->LineSettled()) {
      if (auto error = Flush()) return error;
      if (!telnet_->Refusal().empty()) {
        return LineError{LineFault::SettingsRefused,
                         HostPort(address_) + ": the server refuses " + telnet_->Refusal()};
      }
      if (telnet_->ComPortOption() == Rfc2217Client::OptionState::Refused) {
        return LineError{LineFault::SettingsRefused,
                         HostPort(address_) + ": the server does not offer RFC 2217"};
      }
      const ReadResult got = Pull(deadline);
      if (const auto* error = std::get_if<LineError>(&got)) return *error;
      if (SteadyClock().Now() >= deadline) {
        return LineError{LineFault::SettingsRefused,
                         HostPort(address_) + ": the server did not acknowledge the line " +
                             "settings within " + std::to_string(kSettleMs) + " ms"};
      }
    }
    return Flush();
  }

  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    if (telnet_) {
      telnet_->Write(bytes);
      return Flush();
    }
    return Send(bytes);
  }

  ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    while (rx_.empty()) {
      const ReadResult got = Pull(deadline);
      if (std::holds_alternative<LineError>(got) || std::get<std::size_t>(got) == 0) return got;
      if (telnet_) {
        if (auto error = Flush()) return *error;  // answers to the server's negotiation
      }
    }
    const std::size_t n = std::min(buffer.size(), rx_.size());
    std::copy_n(rx_.begin(), n, buffer.begin());
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  void DiscardInput() override {
    rx_.clear();
    std::array<uint8_t, 512> chunk{};
    while (true) {
      const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      Take(std::span(chunk.data(), static_cast<std::size_t>(n)));
    }
    rx_.clear();
  }

  bool IsNetwork() const override { return true; }
  IClock& Clock() override { return SteadyClock(); }

 private:
  LineError Lost(const std::string& why) const {
    return {LineFault::Lost, HostPort(address_) + ": the connection ended (" + why + ")"};
  }

  void Take(std::span<const uint8_t> bytes) {
    if (telnet_) {
      const ByteArray data = telnet_->Receive(bytes);
      rx_.insert(rx_.end(), data.begin(), data.end());
    } else {
      rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
  }

  // Waits for the server's bytes until `deadline`; the count of socket bytes taken.
  ReadResult Pull(Micros deadline) {
    std::array<uint8_t, 512> chunk{};
    while (true) {
      const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (n > 0) {
        Take(std::span(chunk.data(), static_cast<std::size_t>(n)));
        return static_cast<std::size_t>(n);
      }
      if (n == 0) return Lost("closed by the server");
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return Lost(std::strerror(errno));
      }
      const Micros left = deadline - SteadyClock().Now();
      if (left <= 0) return std::size_t{0};
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>((left + 999) / 1000)) < 0 && errno != EINTR) {
        return Lost(std::strerror(errno));
      }
    }
  }

  std::optional<LineError> Flush() {
    if (!telnet_) return std::nullopt;
    const ByteArray out = telnet_->TakeOutgoing();
    return Send(out);
  }

  std::optional<LineError> Send(std::span<const uint8_t> bytes) {
    if (auto why = WriteAll(fd_, bytes, kConnectMs, Descriptor::Socket)) return Lost(*why);
    return std::nullopt;
  }

  NetAddress address_;
  int fd_;
  std::unique_ptr<Rfc2217Client> telnet_;
  ByteArray rx_;
};

// Connects to one resolved address within the time left; the socket or an errno.
int ConnectOne(const addrinfo& ai, Micros deadline, int& error) {
  const int fd =
      ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0 && errno != EINPROGRESS) {
    error = errno;
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  const Micros left = deadline - SteadyClock().Now();
  const int r = left > 0 ? ::poll(&p, 1, static_cast<int>((left + 999) / 1000)) : 0;
  int so_error = 0;
  socklen_t len = sizeof so_error;
  if (r <= 0) {
    error = ETIMEDOUT;
  } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0) {
    error = so_error != 0 ? so_error : errno;
  } else {
    const int one = 1;  // frames are small and waited for: no Nagle delay
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

OpenResult OpenNetLine(const NetAddress& address, const LinkSettings& settings,
                       const ITranslator& texts) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  const int gai = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found);
  if (gai != 0) {
    return LineError{LineFault::NotFound,
                     HostPort(address) + ": host not found (" + ::gai_strerror(gai) + ")"};
  }
  const Micros deadline = SteadyClock().Now() + Micros{kConnectMs} * 1000;
  int error = 0;
  int fd = -1;
  for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(*ai, deadline, error);
  }
  ::freeaddrinfo(found);
  if (fd < 0) {
    const std::string why =
        error == ETIMEDOUT      ? "no connection within " + std::to_string(kConnectMs) + " ms"
        : error == ECONNREFUSED ? "connection refused (is the server running, is the port right?)"
                                : std::string(std::strerror(error));
    return LineError{error == ECONNREFUSED ? LineFault::NotFound : LineFault::Other,
                     HostPort(address) + ": " + why};
  }
  auto line = std::make_unique<NetLine>(address, fd, texts);
  if (auto failure = line->Configure(settings)) return *failure;
  return std::unique_ptr<ILine>(std::move(line));
}

}  // namespace tqm::master
