// The gateway's doors as a plant meets them, each against the real program and real peers on
// loopback: the shared line's client limit and its silent-client timeout, the listening
// addresses the kernel reports for the metrics endpoint and the shared line, TLS to a Mosquitto
// whose certificate the test makes with openssl, and a password file others may read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <array>

#include "gateway_e2e_fixture.h"
#include "plant_processes.h"
#include "protocol/frames.h"
#include "protocol/parameters.h"

namespace tqm::e2e {
namespace {

// One read of `station`'s temperature over a shared-line connection: the request, then the
// reply's 7 bytes (bounded). True when the module's answer came back whole and checked.
bool ReadThrough(QTcpSocket& socket, uint8_t station) {
  const uint16_t reg = FindParameter("temperature")->reg;
  const ByteArray request = ReadRequest(station, reg);
  socket.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
  if (!socket.waitForBytesWritten(5000)) return false;
  QByteArray reply;
  const QDeadlineTimer deadline(10000);
  while (reply.size() < 7 && !deadline.hasExpired() &&
         socket.state() == QAbstractSocket::ConnectedState) {
    socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    reply += socket.readAll();
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(reply.constData());
  return std::holds_alternative<CheckedReply>(
      CheckReply(std::span(bytes, static_cast<std::size_t>(reply.size())), station,
                 Function::ReadRegisters, reg));
}

// Whether the gateway has closed `socket` (polled with the event loop running, bounded).
bool ClosedByPeer(QTcpSocket& socket, int bound_ms) {
  return QTest::qWaitFor(
      [&] {
        socket.waitForReadyRead(10);
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      bound_ms);
}

class GatewayDoors : public GatewayE2e {
 protected:
  // openssl run in the test's directory; false (with its output in the test's failure) when
  // it fails.
  bool OpenSsl(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    const bool ok =
        p.waitForFinished(kBoundMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ":\n"
                    << p.readAll().toStdString();
    return ok;
  }

  // A certificate authority of the test's own: `name`.key and `name`.crt.
  bool MakeCa(const QString& name) {
    return OpenSsl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=tqm26 e2e ") + name});
  }

  // The broker's key and certificate for the names `names`, signed by the CA `ca`:
  // server.key, server.crt.
  bool MakeServerCertificate(const QString& ca,
                             const QString& names = QStringLiteral("IP:127.0.0.1, DNS:localhost")) {
    QFile ext(dir_.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    ext.write("subjectAltName = " + names.toUtf8() + "\n");
    ext.close();
    return OpenSsl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    QStringLiteral("server.key"), QStringLiteral("-out"),
                    QStringLiteral("server.csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=localhost")}) &&
           OpenSsl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"),
                    ca + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                    ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
  }
};

TEST_F(GatewayDoors, TheSharedLineServesFourClientsByDefaultTurnsAwayAFifthAndDropsASilentOne) {
  StartLine(QStringLiteral("hall-a"), 2);
  // Bare ports: the addresses are the gateway's defaults.
  const uint16_t share = FreeLoopbackPort();
  StartGateway(
      WriteConfig(QStringLiteral("[metrics]\nlisten = \"%1\"\n").arg(metrics_port_) +
                  LinesToml(QStringLiteral("[\"temperature\"]"), 0.5,
                            QStringLiteral("share = \"%1\"\nshare_idle_ms = 3000").arg(share))));
  EXPECT_TRUE(gateway_.Log().contains(
      QStringLiteral("shared line listening at 127.0.0.1:%1 (at most 4 clients)").arg(share)));
  // Loopback alone, as the kernel's own tables say (IPv4 and IPv6 alike).
  EXPECT_EQ(ListeningAddresses(share), QStringList{QStringLiteral("127.0.0.1")});
  EXPECT_EQ(ListeningAddresses(metrics_port_), QStringList{QStringLiteral("127.0.0.1")});

  std::array<QTcpSocket, 4> four;
  for (std::size_t i = 0; i < four.size(); ++i) {
    four[i].connectToHost(QStringLiteral("127.0.0.1"), share);
    ASSERT_TRUE(four[i].waitForConnected(5000));
    EXPECT_TRUE(ReadThrough(four[i], static_cast<uint8_t>(1 + i % 2))) << "client " << i;
  }
  ASSERT_TRUE(gateway_.WaitForLog(QStringLiteral("(4 of 4)"), kBoundMs));
  QTcpSocket fifth;
  fifth.connectToHost(QStringLiteral("127.0.0.1"), share);
  ASSERT_TRUE(fifth.waitForConnected(5000));
  EXPECT_TRUE(ClosedByPeer(fifth, kBoundMs));
  EXPECT_TRUE(
      gateway_.WaitForLog(QStringLiteral(": 4 clients are connected (share_clients)"), kBoundMs));
  for (std::size_t i = 0; i < four.size(); ++i) {
    EXPECT_TRUE(ReadThrough(four[i], 2)) << "client " << i << " after the fifth was turned away";
  }

  // The last client sends half a request and then nothing: dropped once the timeout has passed
  // since its last whole one, while the three that keep asking are served all along.
  four[3].write(QByteArray::fromHex("0103"));
  ASSERT_TRUE(four[3].waitForBytesWritten(5000));
  bool dropped = false;
  const QDeadlineTimer deadline(kBoundMs);
  while (!dropped && !deadline.hasExpired()) {
    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(ReadThrough(four[i], 1)) << "client " << i;
    dropped = ClosedByPeer(four[3], 200);
  }
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(
      gateway_.WaitForLog(QStringLiteral("dropped: no complete request for 3000 ms"), kBoundMs));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(four[i].state(), QAbstractSocket::ConnectedState) << "client " << i;
  }
  // Its place is free again.
  QTcpSocket next;
  next.connectToHost(QStringLiteral("127.0.0.1"), share);
  ASSERT_TRUE(next.waitForConnected(5000));
  EXPECT_TRUE(ReadThrough(next, 1));
}

TEST_F(GatewayDoors, WithoutAMetricsSectionTheEndpointIsOnLoopback) {
  // Checked rather than run: the default port may belong to a gateway of this machine's own.
  StartLine(QStringLiteral("hall-a"), 1);
  QProcess check;
  check.start(QStringLiteral(TQM_GATEWAY_EXE),
              {QStringLiteral("--check"),
               WriteConfig(LinesToml(QStringLiteral("[\"temperature\"]"), 1.0))});
  ASSERT_TRUE(check.waitForFinished(kBoundMs));
  EXPECT_EQ(check.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(check.readAllStandardOutput())
                  .contains(QStringLiteral("metrics at 127.0.0.1:9726")));
}

TEST_F(GatewayDoors, TlsToTheBrokerConnectsWithItsCaAndIsRefusedWithAnotherNamingWhy) {
  ASSERT_TRUE(MakeCa(QStringLiteral("plant-ca")));
  ASSERT_TRUE(MakeCa(QStringLiteral("other-ca")));
  ASSERT_TRUE(MakeServerCertificate(QStringLiteral("plant-ca")));
  StartLine(QStringLiteral("hall-a"), 1);
  // Mosquitto with TLS on one loopback port; the test's subscriber on a plain one beside it.
  const uint16_t tls = FreeLoopbackPort();
  broker_port_ = FreeLoopbackPort();
  ASSERT_TRUE(broker_.Start(dir_.path(), broker_port_, false,
                            QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\n"
                                           "keyfile %4\n")
                                .arg(tls)
                                .arg(dir_.filePath(QStringLiteral("plant-ca.crt")),
                                     dir_.filePath(QStringLiteral("server.crt")),
                                     dir_.filePath(QStringLiteral("server.key")))))
      << broker_.Log().toStdString();
  ASSERT_TRUE(WaitUntilListening(tls, kBoundMs)) << broker_.Log().toStdString();
  SubscriberProcess sub;
  ASSERT_TRUE(sub.Start(broker_port_, QStringLiteral("tqm26/#")));
  const auto config = [&](const QString& ca) {
    return WriteConfig(QStringLiteral("[gateway]\nname = \"e2e\"\n[mqtt]\n"
                                      "broker = \"ssl://127.0.0.1:%1\"\nca_file = \"%2\"\n")
                           .arg(tls)
                           .arg(dir_.filePath(ca)) +
                       MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5));
  };

  StartGateway(config(QStringLiteral("plant-ca.crt")));
  EXPECT_TRUE(sub.WaitFor(
      [&](const auto&) { return !sub.On(QStringLiteral("tqm26/hall-a/1/temperature")).empty(); },
      kBoundMs))
      << broker_.Log().toStdString();
  EXPECT_TRUE(gateway_.WaitForLog(
      QStringLiteral("connected to the broker ssl://127.0.0.1:%1").arg(tls), kBoundMs));
  ASSERT_GE(gateway_.Stop(), 0);

  // Another CA: the broker's certificate is not trusted, and the log says so.
  GatewayProcess doubting;
  ASSERT_TRUE(doubting.Start({config(QStringLiteral("other-ca.crt"))}));
  EXPECT_TRUE(doubting.WaitForLog(QStringLiteral("certificate verify failed"), kBoundMs))
      << doubting.Log().toStdString();
  EXPECT_TRUE(doubting.Log().contains(
      QStringLiteral("broker ssl://127.0.0.1:%1: cannot connect: ").arg(tls)))
      << doubting.Log().toStdString();
  EXPECT_FALSE(doubting.Log().contains(QStringLiteral("connected to the broker")));
  EXPECT_EQ(Metric(QStringLiteral("tqm26_mqtt_connected")), 0);
  ASSERT_GE(doubting.Stop(), 0);

  // The right CA, but a certificate made out to another host: refused as well.
  ASSERT_TRUE(
      MakeServerCertificate(QStringLiteral("plant-ca"), QStringLiteral("DNS:elsewhere.invalid")));
  broker_.Stop();
  ASSERT_TRUE(broker_.Restart()) << broker_.Log().toStdString();
  ASSERT_TRUE(WaitUntilListening(tls, kBoundMs)) << broker_.Log().toStdString();
  GatewayProcess misled;
  ASSERT_TRUE(misled.Start({config(QStringLiteral("plant-ca.crt"))}));
  EXPECT_TRUE(
      misled.WaitForLog(QStringLiteral("its certificate does not name that host"), kBoundMs))
      << misled.Log().toStdString();
  EXPECT_FALSE(misled.Log().contains(QStringLiteral("connected to the broker")));
}

TEST_F(GatewayDoors, APasswordFileOthersMayReadStopsTheStartWithTheReason) {
  StartLine(QStringLiteral("hall-a"), 1);
  const QString password = dir_.filePath(QStringLiteral("password"));
  QFile file(password);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("secret\n");
  file.close();
  ASSERT_EQ(::chmod(password.toLocal8Bit().constData(), 0644), 0);
  const QString config =
      WriteConfig(QStringLiteral("[gateway]\nname = \"e2e\"\n[mqtt]\n"
                                 "broker = \"tcp://127.0.0.1:%1\"\nusername = \"plant\"\n"
                                 "password_file = \"%2\"\n")
                      .arg(FreeLoopbackPort())
                      .arg(password) +
                  MetricsToml() + LinesToml(QStringLiteral("[\"temperature\"]"), 0.5));

  // Checked first, as a technician does before starting the service.
  QProcess check;
  check.start(QStringLiteral(TQM_GATEWAY_EXE), {QStringLiteral("--check"), config});
  ASSERT_TRUE(check.waitForFinished(kBoundMs));
  EXPECT_EQ(check.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(check.readAllStandardError())
                  .contains(QStringLiteral("may be read by others (mode 0644)")));

  GatewayProcess refused;
  ASSERT_TRUE(refused.Start({config}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !refused.Running(); }, kBoundMs));
  EXPECT_EQ(refused.ExitCode(), 2);
  EXPECT_TRUE(refused.Log().contains(QStringLiteral("password file %1 may be read by others "
                                                    "(mode 0644); not using it: chmod o-rw %1")
                                         .arg(password)))
      << refused.Log().toStdString();
  EXPECT_FALSE(refused.Log().contains(QStringLiteral("running")));

  // Closed to others, the same file is taken.
  ASSERT_EQ(::chmod(password.toLocal8Bit().constData(), 0640), 0);
  StartGateway(config);
}

}  // namespace
}  // namespace tqm::e2e
