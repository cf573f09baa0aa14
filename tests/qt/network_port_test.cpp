// Network ports in the Qt serial layer against a scripted server on a loopback port (a
// QTcpServer in the test): the open returns before the connection is up, what is written
// meanwhile is kept, 0xFF crosses doubled, and a server that refuses or never acknowledges
// the line settings, or closes the connection, ends the port with the reason. Waits are on
// events, with a bound.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>

#include "protocol/codec.h"
#include "qt/serial/qt_serial_layer.h"
#include "serial/line_tables.h"
#include "wait_until.h"

namespace tqm {
namespace {

constexpr int kPort = 9;
constexpr int k8N1 = 3;  // 8 data bits, no parity, one stop bit

ByteArray Hex(const char* text) {
  return GetByteArrForHexString(text, " ").value();
}
QByteArray Bytes(const char* hex) {
  const ByteArray b = Hex(hex);
  return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// One connection at a time; what the client sent is in `seen`.
class ScriptedServer {
 public:
  ScriptedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      peer_.reset(server_.nextPendingConnection());
      ++connections;
      QObject::connect(peer_.get(), &QTcpSocket::readyRead, peer_.get(),
                       [this] { seen += peer_->readAll(); });
    });
  }
  void Send(const QByteArray& bytes) { peer_->write(bytes); }
  void Close() { peer_->close(); }
  std::string Address(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_.serverPort());
  }
  QByteArray seen;
  int connections = 0;

 private:
  QTcpServer server_;
  std::unique_ptr<QTcpSocket, void (*)(QTcpSocket*)> peer_{nullptr,
                                                           [](QTcpSocket* s) { s->deleteLater(); }};
};

class NetworkPortTest : public ::testing::Test {
 protected:
  void Open(const char* scheme) {
    qunsetenv(kPortsEnvironmentVariable);
    lost_.Reset();  // before the layer that owns the event goes
    layer_ = std::make_unique<QtSerialLayer>([] { return std::vector<std::string>{}; });
    ASSERT_TRUE(
        layer_->SetPortOverrides(std::to_string(kPort) + "=" + server_.Address(scheme)).ok());
    lost_ = ScopedConnection(layer_->OnPortLost, [this](int) { ++lost_events_; });
    ASSERT_EQ(layer_->sio_open(kPort), 0) << layer_->LastOpenErrorText(kPort);
    InitLineTables();
    ASSERT_EQ(layer_->sio_ioctl(kPort, LookupBaudCode(9600), k8N1), 0);
    ASSERT_EQ(layer_->sio_DTR(kPort, 1), 0);
  }
  int Write(const char* hex) {
    const ByteArray b = Hex(hex);
    return layer_->sio_write(kPort, b.data(), static_cast<int>(b.size()));
  }
  // Reads until `n` bytes have come.
  ByteArray ReadBytes(std::size_t n) {
    ByteArray got;
    WaitUntil([&] {
      uint8_t buf[64];
      const int k = layer_->sio_read(kPort, buf, sizeof buf);
      if (k > 0) got.insert(got.end(), buf, buf + k);
      return got.size() >= n;
    });
    return got;
  }
  bool WaitLost() {
    return WaitUntil([&] { return layer_->Lost(kPort) && lost_events_ == 1; }, 10000);
  }

  ScriptedServer server_;
  std::unique_ptr<QtSerialLayer> layer_;
  ScopedConnection lost_;
  int lost_events_ = 0;
};

const char* const kAgree = "FF FD 2C";
const char* const kAcks9600 =
    "FF FA 2C 65 00 00 25 80 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 FF FA 2C 68 01 FF F0";

TEST_F(NetworkPortTest, RawBytesWrittenBeforeTheConnectionArriveAndTheReplyIsRead) {
  ASSERT_NO_FATAL_FAILURE(Open("tcp"));
  EXPECT_EQ(server_.connections, 0) << "the open does not wait for the connection";
  EXPECT_EQ(Write("01 03 FF"), 3);
  EXPECT_EQ(layer_->sio_getbaud(kPort), 9600) << "the window's rate, for its timing";
  ASSERT_TRUE(WaitUntil([&] { return server_.seen.size() >= 3; }));
  EXPECT_EQ(server_.seen, Bytes("01 03 FF")) << "raw: nothing added, nothing doubled";
  server_.Send(Bytes("01 FF 02"));
  EXPECT_EQ(ReadBytes(3), Hex("01 FF 02"));
  EXPECT_EQ(layer_->DeviceName(kPort), server_.Address("tcp"));
}

TEST_F(NetworkPortTest, WhatWaitsToGoOutIsBounded) {
  for (const char* scheme : {"tcp", "rfc2217"}) {
    SCOPED_TRACE(scheme);
    ASSERT_NO_FATAL_FAILURE(Open(scheme));
    const ByteArray big(NetworkPort::kMaxQueuedBytes + 10, 0x55);
    // Before the connection is up (and, for RFC 2217, before any acknowledgement).
    EXPECT_EQ(layer_->sio_write(kPort, big.data(), static_cast<int>(big.size())),
              static_cast<int>(NetworkPort::kMaxQueuedBytes));
    EXPECT_EQ(Write("01"), 0);
    layer_->sio_close(kPort);
  }
}

TEST_F(NetworkPortTest, Rfc2217DataWaitsForTheAcknowledgementsAndCrossesFfDoubled) {
  ASSERT_NO_FATAL_FAILURE(Open("rfc2217"));
  EXPECT_EQ(Write("01 FF 02"), 3);
  ASSERT_TRUE(WaitUntil([&] { return server_.seen.contains(Bytes("FF FB 2C")); }));
  server_.Send(Bytes(kAgree));
  ASSERT_TRUE(WaitUntil([&] { return server_.seen.contains(Bytes("FF FA 2C 05 08 FF F0")); }));
  EXPECT_TRUE(server_.seen.contains(Bytes("FF FA 2C 01 00 00 25 80 FF F0")));
  EXPECT_FALSE(server_.seen.contains(Bytes("01 FF FF 02"))) << "held until acknowledged";

  server_.Send(Bytes(kAcks9600));  // DTR is never acknowledged: no modem lines, no failure
  ASSERT_TRUE(WaitUntil([&] { return server_.seen.endsWith(Bytes("01 FF FF 02")); }));
  server_.Send(Bytes("05 FF FF FF FA 2C 6B 00 FF F0 06"));
  EXPECT_EQ(ReadBytes(3), Hex("05 FF 06"));
  EXPECT_FALSE(layer_->Lost(kPort));
}

TEST_F(NetworkPortTest, TheEndOfAPortIsReportedAsALossWithItsReason) {
  const struct {
    const char* scheme;
    const char* server_says;  // nullptr: the server closes the connection instead
    const char* reason;
  } rows[] = {
      {"rfc2217", "FF FD 2C FF FA 2C 65 00 00 4B 00 FF F0", "不接受线路设置：波特率 9600"},
      {"rfc2217", "FF FE 2C", "不支持 RFC 2217"},
      {"rfc2217", "FF FD 2C", "未确认线路设置"},  // after the bounded wait
      {"tcp", nullptr, "关闭了连接"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    server_.seen.clear();
    lost_events_ = 0;
    ASSERT_NO_FATAL_FAILURE(Open(row.scheme));
    const int before = server_.connections;
    Write("01 02");
    ASSERT_TRUE(WaitUntil([&] { return server_.connections == before + 1; }));
    if (row.server_says) {
      server_.Send(Bytes(row.server_says));
    } else {
      server_.Close();
    }
    ASSERT_TRUE(WaitLost());
    EXPECT_NE(layer_->LostText(kPort).find(row.reason), std::string::npos)
        << layer_->LostText(kPort);
    EXPECT_NE(layer_->LostText(kPort).find(server_.Address(row.scheme)), std::string::npos);
    if (std::string(row.scheme) == "rfc2217") {
      EXPECT_FALSE(server_.seen.contains(Bytes("01 02"))) << "no data at an unknown rate";
    }
    uint8_t buf[8];
    EXPECT_LT(layer_->sio_read(kPort, buf, sizeof buf), 0);
    layer_->sio_close(kPort);
    EXPECT_TRUE(layer_->Lost(kPort)) << "kept after the close, for the user's message";
  }
}

// A name is looked up without holding up the open; a name that does not resolve ends the
// port like a device that went away. Where the resolver itself is slow to answer, the
// bounded connect ends it first, with the timeout as its reason.
TEST(NetworkPortLookup, AnUnknownHostEndsThePortWithItsReason) {
  qunsetenv(kPortsEnvironmentVariable);
  QtSerialLayer layer([] { return std::vector<std::string>{}; });
  ASSERT_TRUE(layer.SetPortOverrides("4=rfc2217://no-such-gateway.invalid:4001").ok());
  ASSERT_EQ(layer.sio_open(4), 0) << layer.LastOpenErrorText(4);
  ASSERT_TRUE(WaitUntil([&] { return layer.Lost(4); }, 20000));
  const std::string text = layer.LostText(4);
  EXPECT_TRUE(text.find("找不到主机 no-such-gateway.invalid") != std::string::npos ||
              text.find("超时") != std::string::npos)
      << text;
  layer.sio_close(4);
}

}  // namespace
}  // namespace tqm
