/*
 * Wraps a connected TCP socket as a line for the master, in one of three forms chosen by the
 * address scheme. RFC 2217 bytes pass through the telnet client, Modbus TCP requests pass through
 * the bridge as MBAP frames, and a plain tcp port passes bytes unchanged. Every byte read from the
 * socket goes through Take into rx_, the buffer Read serves from, and Pull is the only wait on the
 * socket. OpenNetLine connects, builds the line and runs Configure before handing it out, so an
 * RFC 2217 server has acknowledged the settings before any request is written.
 */
#include "master/net_line.h"

#include <array>

#include "master/socket_calls.h"
#include "serial/modbus_tcp_bridge.h"
#include "serial/rfc2217_client.h"

namespace tqm::master {
namespace {

std::string HostPort(const NetAddress& a) {
  return std::string(SchemeName(a.scheme)) + "://" + HostPortText(a);
}

// StopSize::One, and any value the switch does not name, falls through to ComStopSize::One.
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
  NetLine(const NetAddress& address, SocketHandle socket, const ITranslator& texts)
      : address_(address), socket_(socket) {
    // Start runs before Configure, whose loop then sends whatever the client has queued.
    if (address.scheme == NetScheme::Rfc2217) {
      telnet_ = std::make_unique<Rfc2217Client>(Rfc2217Client::LogSink{}, texts);
      telnet_->Start();
    }
    if (address.scheme == NetScheme::ModbusTcp) mbap_ = std::make_unique<ModbusTcpBridge>();
  }
  ~NetLine() override { CloseSocket(socket_); }
  NetLine(const NetLine&) = delete;
  NetLine& operator=(const NetLine&) = delete;

  std::optional<LineError> Configure(const LinkSettings& settings) override {
    // A raw port keeps the server's settings; a Modbus TCP gateway its own line's.
    if (!telnet_) return std::nullopt;
    // Data bits are always 8; only the rate, parity and stop bits come from the settings.
    telnet_->SetLine({static_cast<uint32_t>(settings.baud), 8, ComParityOf(settings.parity),
                      ToCom(settings.stop)});
    telnet_->SetControl(ComControl::NoFlowControl);
    telnet_->SetControl(ComControl::DtrOn);
    telnet_->SetControl(ComControl::RtsOn);
    // Micros counts microseconds, so a kSettleMs of 2000 gives a deadline 2,000,000 µs ahead.
    const Micros deadline = SteadyClock().Now() + Micros{kSettleMs} * 1000;
    // Each pass sends the client's queued output and checks for a refused setting or a refused
    // COM-PORT option. It then waits for server bytes; a Pull that times out returns zero bytes,
    // and the deadline check below ends the loop.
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
    // Sends anything the client queued while it handled the acknowledging bytes.
    return Flush();
  }

  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    if (telnet_) {
      // The client takes the data into its outgoing queue, which Flush then sends.
      telnet_->Write(bytes);
      return Flush();
    }
    if (mbap_) {
      const ByteArray adu = mbap_->Request(bytes);
      // An empty ADU means the bridge did not accept the bytes as an RTU request. The report shows
      // them in hex.
      if (adu.empty()) {
        return LineError{LineFault::Other, HostPort(address_) + ": " + GetHEXString(bytes) +
                                               " is no request frame (its CRC fails)"};
      }
      return Send(adu);
    }
    return Send(bytes);
  }

  ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    // Waits only until some bytes are buffered. A Pull of zero bytes means the deadline passed and
    // is returned as is. A Pull whose bytes Take consumed entirely, such as negotiation only,
    // loops again.
    while (rx_.empty()) {
      const ReadResult got = Pull(deadline);
      if (std::holds_alternative<LineError>(got) || std::get<std::size_t>(got) == 0) return got;
      // Checked after each pull, so a problem the bridge reports ends the read as a lost
      // connection.
      if (mbap_ && !mbap_->Problem().empty()) {
        return LineError{LineFault::Lost, HostPort(address_) + ": " + mbap_->Problem()};
      }
      if (telnet_) {
        if (auto error = Flush()) return *error;  // answers to the server's negotiation
      }
    }
    // Hands out at most buffer.size() bytes and keeps the rest for the next Read: with 10 buffered
    // and a 4-byte buffer, 6 stay.
    const std::size_t n = std::min(buffer.size(), rx_.size());
    std::copy_n(rx_.begin(), n, buffer.begin());
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  // Drains what the socket holds now, without waiting, through Take, so the client's and bridge's
  // state stays in step. The filtered bytes are then dropped.
  void DiscardInput() override {
    rx_.clear();
    std::array<uint8_t, 512> chunk{};
    while (true) {
      const Received got = ReceiveNow(socket_, chunk);
      if (got.count == 0) break;
      Take(std::span(chunk.data(), got.count));
    }
    rx_.clear();
  }

  bool IsNetwork() const override { return true; }
  // Only a Modbus TCP gateway has a name; other network ports give an empty one.
  std::string GatewayName() const override { return mbap_ ? HostPortText(address_) : ""; }
  IClock& Clock() override { return SteadyClock(); }

 private:
  LineError Lost(const std::string& why) const {
    return {LineFault::Lost, HostPort(address_) + ": the connection ended (" + why + ")"};
  }

  // The single route from socket bytes into rx_, filtered by whichever protocol object the scheme
  // created.
  void Take(std::span<const uint8_t> bytes) {
    if (telnet_) {
      const ByteArray data = telnet_->Receive(bytes);
      rx_.insert(rx_.end(), data.begin(), data.end());
    } else if (mbap_) {
      const ByteArray frames = mbap_->Receive(bytes);
      rx_.insert(rx_.end(), frames.begin(), frames.end());
    } else {
      rx_.insert(rx_.end(), bytes.begin(), bytes.end());
    }
  }

  // Waits for the server's bytes until `deadline`; the count of socket bytes taken.
  ReadResult Pull(Micros deadline) {
    std::array<uint8_t, 512> chunk{};
    while (true) {
      const Received got = ReceiveNow(socket_, chunk);
      if (got.count > 0) {
        Take(std::span(chunk.data(), got.count));
        return got.count;
      }
      if (got.closed) return Lost("closed by the server");
      if (got.error) return Lost(*got.error);
      const Micros left = deadline - SteadyClock().Now();
      // A spent deadline returns zero bytes, not an error; callers tell a timeout by the count.
      if (left <= 0) return std::size_t{0};
      // Rounds the remaining microseconds up to whole milliseconds, so 1500 µs polls for 2 ms.
      // After the wait the loop tries the socket again, however the wait ended.
      if (auto error = WaitReadable(socket_, static_cast<int>((left + 999) / 1000))) {
        return Lost(*error);
      }
    }
  }

  std::optional<LineError> Flush() {
    // Plain tcp and Modbus TCP have no protocol output of their own to send.
    if (!telnet_) return std::nullopt;
    const ByteArray out = telnet_->TakeOutgoing();
    return Send(out);
  }

  std::optional<LineError> Send(std::span<const uint8_t> bytes) {
    // A send that stays stalled for kConnectMs counts as a lost connection.
    if (auto why = SendAll(socket_, bytes, kConnectMs)) return Lost(*why);
    return std::nullopt;
  }

  NetAddress address_;
  SocketHandle socket_;
  std::unique_ptr<Rfc2217Client> telnet_;
  std::unique_ptr<ModbusTcpBridge> mbap_;
  ByteArray rx_;
};

}  // namespace

OpenResult OpenNetLine(const NetAddress& address, const LinkSettings& settings,
                       const ITranslator& texts) {
  // Unknown hosts and refused connections are reported as NotFound; timeouts and other failures as
  // Other.
  const Micros deadline = SteadyClock().Now() + Micros{kConnectMs} * 1000;
  auto connected = ConnectTcp(address.host, address.port, deadline);
  if (const auto* failure = std::get_if<ConnectFailure>(&connected)) {
    switch (failure->fault) {
      case ConnectFault::HostNotFound:
        return LineError{LineFault::NotFound,
                         HostPort(address) + ": host not found (" + failure->detail + ")"};
      case ConnectFault::Refused:
        return LineError{LineFault::NotFound,
                         HostPort(address) +
                             ": connection refused (is the server running, is the port right?)"};
      case ConnectFault::TimedOut:
        return LineError{LineFault::Other, HostPort(address) + ": no connection within " +
                                               std::to_string(kConnectMs) + " ms"};
      case ConnectFault::Other:
        break;
    }
    return LineError{LineFault::Other, HostPort(address) + ": " + failure->detail};
  }
  // The line now owns the socket: its destructor closes it, also when Configure fails and the line
  // is dropped.
  auto line = std::make_unique<NetLine>(address, std::get<SocketHandle>(connected), texts);
  if (auto failure = line->Configure(settings)) return *failure;
  return std::unique_ptr<ILine>(std::move(line));
}

}  // namespace tqm::master
