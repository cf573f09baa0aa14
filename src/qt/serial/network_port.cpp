#include "qt/serial/network_port.h"

#include <algorithm>

#include "qt/serial/qt_texts.h"

// Quiet unless asked for (QT_LOGGING_RULES="tqm.net*=true"): a working port logs nothing.
Q_LOGGING_CATEGORY(lcNetPort, "tqm.net", QtWarningMsg)

namespace tqm {
namespace {

ComControl ToCom(FlowKind f) {
  switch (f) {
    case FlowKind::Hardware:
      return ComControl::Hardware;
    case FlowKind::Software:
      return ComControl::XonXoff;
    case FlowKind::None:
      break;
  }
  return ComControl::NoFlowControl;
}

std::string HostPort(const NetAddress& a) {
  return HostPortText(a);
}

// The reason the user reads, by what the socket reports and whether it was connected.
std::string SocketFailureText(QAbstractSocket::SocketError error, const QTcpSocket& socket,
                              const NetAddress& address, bool was_connected) {
  switch (error) {
    case QAbstractSocket::HostNotFoundError:
      return WithArgs(Tr("SerialPort", "找不到主机 %1（请检查主机名或地址）"), {address.host});
    case QAbstractSocket::ConnectionRefusedError:
      return WithArgs(Tr("SerialPort", "%1 拒绝连接（服务器未运行，或端口号不对）"),
                      {HostPort(address)});
    case QAbstractSocket::RemoteHostClosedError:
      return was_connected
                 ? WithArgs(Tr("SerialPort", "服务器 %1 关闭了连接"), {HostPort(address)})
                 : WithArgs(Tr("SerialPort", "服务器 %1 未接受连接"), {HostPort(address)});
    default:
      break;
  }
  const std::string why = socket.errorString().toStdString();
  return was_connected
             ? WithArgs(Tr("SerialPort", "与 %1 的连接中断：%2"), {HostPort(address), why})
             : WithArgs(Tr("SerialPort", "无法连接 %1：%2"), {HostPort(address), why});
}

}  // namespace

NetworkPort::NetworkPort(const NetAddress& address, LostHandler on_lost)
    : address_(address), on_lost_(std::move(on_lost)) {
  if (address_.scheme == NetScheme::Rfc2217) {
    telnet_.emplace(
        [](std::string_view text) {
          qCInfo(lcNetPort) << "rfc2217:" << QString::fromUtf8(text.data(), text.size());
        },
        texts_);
    telnet_->Start();
  }
  if (address_.scheme == NetScheme::ModbusTcp) mbap_.emplace();
  socket_.setReadBufferSize(static_cast<qint64>(kReadBufferBytes));
  QObject::connect(&socket_, &QTcpSocket::connected, &context_, [this] { OnConnected(); });
  QObject::connect(&socket_, &QTcpSocket::readyRead, &context_, [this] { Pump(); });
  QObject::connect(&socket_, &QTcpSocket::errorOccurred, &context_,
                   [this](QAbstractSocket::SocketError e) { OnSocketError(e); });
  // A close without an error report (a clean end of the stream) ends the port too.
  QObject::connect(&socket_, &QTcpSocket::disconnected, &context_, [this] {
    Fail(WithArgs(Tr("SerialPort", "服务器 %1 关闭了连接"), {HostPort(address_)}));
  });

  connect_timer_.setSingleShot(true);
  QObject::connect(&connect_timer_, &QTimer::timeout, &context_, [this] {
    Fail(WithArgs(Tr("SerialPort", "连接 %1 超时（%2 秒内未连通）"),
                  {HostPort(address_), std::to_string(kConnectTimeoutMs / 1000)}));
  });
  settle_timer_.setSingleShot(true);
  QObject::connect(&settle_timer_, &QTimer::timeout, &context_, [this] {
    if (!telnet_ || telnet_->LineSettled()) return;
    Fail(telnet_->ComPortOption() == Rfc2217Client::OptionState::Accepted
             ? WithArgs(Tr("SerialPort", "服务器 %1 未确认线路设置"), {HostPort(address_)})
             : WithArgs(Tr("SerialPort", "服务器 %1 不支持 RFC 2217 串口控制（可改用 tcp://）"),
                        {HostPort(address_)}));
  });
}

void NetworkPort::Connect() {
  connect_timer_.start(kConnectTimeoutMs);
  // Returns at once; a name is looked up on another thread.
  socket_.connectToHost(QString::fromStdString(address_.host), address_.port);
}

NetworkPort::~NetworkPort() {
  QObject::disconnect(&socket_, nullptr, &context_, nullptr);
  if (socket_.state() == QAbstractSocket::ConnectedState) {
    socket_.flush();  // what was written is handed to the system before the close
    socket_.disconnectFromHost();
  }
  socket_.abort();
}

void NetworkPort::Fail(const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  connect_timer_.stop();
  settle_timer_.stop();
  qCInfo(lcNetPort) << "port" << QString::fromStdString(HostPort(address_))
                    << "ends:" << QString::fromStdString(reason);
  if (on_lost_) on_lost_(reason);
}

void NetworkPort::OnConnected() {
  connect_timer_.stop();
  // Requests are short and each waits for its answer: no reason to let Nagle hold them.
  socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  qCDebug(lcNetPort) << "connected to" << QString::fromStdString(HostPort(address_));
  if (telnet_) settle_timer_.start(kSettleTimeoutMs);
  if (!queued_.empty()) {
    socket_.write(reinterpret_cast<const char*>(queued_.data()),
                  static_cast<qint64>(queued_.size()));
    queued_.clear();
  }
  Flush();
}

void NetworkPort::OnSocketError(QAbstractSocket::SocketError error) {
  // The connect timer still runs until the connection is up.
  const bool was_connected = !connect_timer_.isActive();
  Fail(SocketFailureText(error, socket_, address_, was_connected));
}

void NetworkPort::Flush() {
  if (failed_ || socket_.state() != QAbstractSocket::ConnectedState) return;
  if (telnet_) {
    const ByteArray out = telnet_->TakeOutgoing();
    if (!out.empty()) {
      socket_.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
    }
  }
  socket_.flush();  // hands what the system takes at once; never waits
}

void NetworkPort::CheckSettled() {
  if (!telnet_ || failed_) return;
  if (!telnet_->Refusal().empty()) {
    Fail(WithArgs(Tr("SerialPort", "服务器 %1 不接受线路设置：%2"),
                  {HostPort(address_), telnet_->Refusal()}));
  } else if (telnet_->ComPortOption() == Rfc2217Client::OptionState::Refused) {
    Fail(WithArgs(Tr("SerialPort", "服务器 %1 不支持 RFC 2217 串口控制（可改用 tcp://）"),
                  {HostPort(address_)}));
  } else if (telnet_->LineSettled()) {
    settle_timer_.stop();
  }
}

void NetworkPort::Pump() {
  if (failed_) return;
  // Only as much as the receive buffer has room for: the rest waits in the socket, and
  // beyond its bound TCP makes the server wait, so a flood cannot grow our memory.
  const std::size_t room = kReadBufferBytes - std::min(rx_.size(), kReadBufferBytes);
  if (room == 0 || socket_.bytesAvailable() <= 0) return;
  ByteArray chunk(std::min<std::size_t>(room, static_cast<std::size_t>(socket_.bytesAvailable())));
  const qint64 n =
      socket_.read(reinterpret_cast<char*>(chunk.data()), static_cast<qint64>(chunk.size()));
  if (n <= 0) return;
  chunk.resize(static_cast<std::size_t>(n));
  if (mbap_) {
    const ByteArray frames = mbap_->Receive(chunk);
    rx_.insert(rx_.end(), frames.begin(), frames.end());
    if (!mbap_->Problem().empty()) {
      Fail(WithArgs(Tr("SerialPort", "服务器 %1 不是 Modbus TCP 网关：%2"),
                    {HostPort(address_), mbap_->Problem()}));
    }
    return;
  }
  if (!telnet_) {
    rx_.insert(rx_.end(), chunk.begin(), chunk.end());
    return;
  }
  const ByteArray data = telnet_->Receive(chunk);  // never longer than the chunk
  rx_.insert(rx_.end(), data.begin(), data.end());
  Flush();  // answers to the server, and data the acknowledgements released
  CheckSettled();
}

int NetworkPort::Read(uint8_t* buf, int len) {
  Pump();  // what the socket holds beyond the last bound
  if (failed_ || !buf || len <= 0 || rx_.empty()) return 0;
  const std::size_t n = std::min(rx_.size(), static_cast<std::size_t>(len));
  std::copy_n(rx_.begin(), n, buf);
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

int NetworkPort::Write(const uint8_t* buf, int len) {
  if (failed_) return -1;
  if (!buf || len <= 0) return 0;
  // A server that stops reading must not grow our memory: bytes beyond the bound of what
  // waits to go out are refused, as a line that cannot take them.
  const std::size_t backlog =
      static_cast<std::size_t>(std::max<qint64>(socket_.bytesToWrite(), 0)) + queued_.size() +
      (telnet_ ? telnet_->HeldBytes() : 0);
  const std::size_t room = kMaxQueuedBytes - std::min(backlog, kMaxQueuedBytes);
  const std::span<const uint8_t> data(buf, std::min(static_cast<std::size_t>(len), room));
  std::size_t taken = 0;
  if (mbap_) {
    // Each write is one request frame of the window's; the gateway takes it as an ADU.
    if (data.size() < static_cast<std::size_t>(len)) return 0;
    const ByteArray adu = mbap_->Request(data);
    if (adu.empty()) {
      qCWarning(lcNetPort) << "port" << QString::fromStdString(HostPort(address_))
                           << "dropped a frame whose CRC fails: a Modbus TCP gateway would take it";
    } else if (socket_.state() == QAbstractSocket::ConnectedState) {
      socket_.write(reinterpret_cast<const char*>(adu.data()), static_cast<qint64>(adu.size()));
    } else {
      queued_.insert(queued_.end(), adu.begin(), adu.end());
    }
    taken = data.size();
  } else if (telnet_) {
    taken = telnet_->Write(data);
  } else if (socket_.state() == QAbstractSocket::ConnectedState) {
    const qint64 n =
        socket_.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    taken = n > 0 ? static_cast<std::size_t>(n) : 0;
  } else {
    queued_.insert(queued_.end(), data.begin(), data.end());
    taken = data.size();
  }
  if (taken < static_cast<std::size_t>(len)) {
    qCWarning(lcNetPort) << "port" << QString::fromStdString(HostPort(address_)) << "refused"
                         << static_cast<std::size_t>(len) - taken
                         << "bytes: too much is waiting to go out";
  }
  Flush();
  return static_cast<int>(taken);
}

void NetworkPort::SetLine(const LineMode& line) {
  baud_ = line.baud;
  if (!telnet_) return;  // a raw port's line is the server's own
  ComLine com;
  com.baud = static_cast<uint32_t>(line.baud);
  com.data_bits = static_cast<uint8_t>(line.data_bits);
  com.parity = ComParityOf(line.parity);
  com.stop = line.stop_bits == 2 ? ComStopSize::Two : ComStopSize::One;
  telnet_->SetLine(com);
  if (!telnet_->LineSettled() && socket_.state() == QAbstractSocket::ConnectedState && !failed_) {
    settle_timer_.start(kSettleTimeoutMs);
  }
  Flush();
}

void NetworkPort::SetFlow(FlowKind flow) {
  SetModemLine(ToCom(flow));
}

void NetworkPort::SetModemLine(ComControl control) {
  if (!telnet_) return;
  telnet_->SetControl(control);
  Flush();
}

}  // namespace tqm
