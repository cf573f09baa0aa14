#pragma once
// A network port: the serial line of a device server, over TCP as raw bytes (tcp://) or
// over Telnet with RFC 2217 (rfc2217://), or the modules behind a Modbus TCP gateway
// (modbus-tcp://: each request frame as an ADU, each reply back as an RTU frame), on a
// QTcpSocket. No widget: the window and the
// command-line tool use it alike, through the serial layer.
//
// Opening never waits. Connect() starts the connection (a name lookup included) and
// returns; the connection completes on the event loop. Bytes written before it is up, and
// with RFC 2217 before the server has acknowledged the line settings, are queued (bounded)
// and sent then, so a request is never put on the line at the server's previous rate. A
// write only hands bytes to the socket and never waits for the network.
//
// Whatever ends the port is reported once through `on_lost` with its reason, from the event
// loop (or from a Read that finds it): the host is not found, the connection is refused or
// not made within kConnectTimeoutMs, the server closes it or it breaks, or the server
// refuses the RFC 2217 option or a line setting, or does not acknowledge the settings
// within kSettleTimeoutMs. The owner then closes the port (not from inside `on_lost`).
// A modem-control request (DTR, RTS) that is never acknowledged means a line without
// modem lines and ends nothing.

#include <QLoggingCategory>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qt/serial/qt_texts.h"
#include "serial/line_mode.h"
#include "serial/modbus_tcp_bridge.h"
#include "serial/net_address.h"
#include "serial/rfc2217_client.h"

Q_DECLARE_LOGGING_CATEGORY(lcNetPort)

namespace tqm {

class NetworkPort {
 public:
  using LostHandler = std::function<void(const std::string& reason)>;

  // A connect that has not succeeded by then has failed; it freezes nothing meanwhile.
  static constexpr int kConnectTimeoutMs = 3000;
  // From the connection (or a change of settings) to the server's acknowledgements.
  static constexpr int kSettleTimeoutMs = 2000;
  // Received data the port keeps at most; beyond it the socket (and TCP) holds the rest.
  static constexpr std::size_t kReadBufferBytes = 64 * 1024;
  // Bytes waiting to go out (queued before the connection, held for the settings, or in
  // the socket's buffer), at most.
  static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;

  NetworkPort(const NetAddress& address, LostHandler on_lost);
  // Starts the connection and returns at once. A failure the system reports on the spot
  // reaches `on_lost` before this returns, so the owner must be ready for it.
  void Connect();
  ~NetworkPort();
  NetworkPort(const NetworkPort&) = delete;
  NetworkPort& operator=(const NetworkPort&) = delete;

  // Line settings: sent to an RFC 2217 server; a raw TCP port only remembers the rate, for
  // the timing the port object derives from it.
  void SetLine(const LineMode& line);
  void SetFlow(FlowKind flow);
  void SetModemLine(ComControl control);
  int32_t Baud() const { return baud_; }

  // Copies up to `len` received bytes; never waits.
  int Read(uint8_t* buf, int len);
  // Takes up to `len` bytes for sending; returns how many were taken.
  int Write(const uint8_t* buf, int len);

 private:
  void OnConnected();
  void OnSocketError(QAbstractSocket::SocketError error);
  void Pump();
  void Flush();
  void CheckSettled();
  void Fail(const std::string& reason);

  NetAddress address_;
  LostHandler on_lost_;
  QtTexts texts_;                        // the server's refusals in the user's language
  std::optional<Rfc2217Client> telnet_;  // empty for raw TCP
  std::optional<ModbusTcpBridge> mbap_;  // a Modbus TCP gateway's: frames as ADUs
  int32_t baud_ = 9600;
  ByteArray queued_;  // raw TCP bytes written before the connection is up
  ByteArray rx_;
  bool failed_ = false;
  QTcpSocket socket_;
  QTimer connect_timer_;
  QTimer settle_timer_;
  // Receiver of the socket's and timers' signals; declared last so that it goes first.
  QObject context_;
};

}  // namespace tqm
