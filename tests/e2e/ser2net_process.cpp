/*
 * Runs ser2net as a child process for the tests. Start reserves two distinct loopback ports,
 * stores the device, line settings and directory, then hands off to Serve. Serve writes a YAML
 * configuration with an RFC 2217 accepter and a raw TCP accepter on the same device, launches
 * ser2net, and polls the kernel's socket table until both ports listen or the process exits.
 * Restart reuses the stored ports and settings through Serve. Stop and the destructor end the
 * process through StopProcess, and Log accumulates its output across calls.
 */
#include "ser2net_process.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QTextStream>

#include "sim_process.h"

namespace tqm::e2e {
namespace {

// Bounds both the wait for the process to start and the poll for its listening ports.
constexpr int kStartBoundMs = 20000;

// Whether a socket listens on 127.0.0.1:`port`, as the kernel lists it ("0100007F:1B59 ...
// 0A" in /proc/net/tcp: local address, then state 0A for LISTEN).
bool Listening(uint16_t port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  // The port is written as four uppercase hex digits, e.g. port 80 gives "0100007F:0050", to match
  // the table's text exactly.
  const QString local = QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // The header line never matches, since its second field is a column name, and short or empty
    // lines are skipped by the size check.
    if (fields.size() > 3 && QString::fromLatin1(fields[1]) == local && fields[3] == "0A") {
      return true;
    }
  }
  return false;
}

}  // namespace

uint16_t FreeLoopbackPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  return server.serverPort();
}

Ser2netProcess::~Ser2netProcess() {
  Stop();
}

QString Ser2netProcess::Rfc2217Address() const {
  return QStringLiteral("rfc2217://127.0.0.1:%1").arg(rfc2217_port_);
}

QString Ser2netProcess::TcpAddress() const {
  return QStringLiteral("tcp://127.0.0.1:%1").arg(tcp_port_);
}

bool Ser2netProcess::Start(const QString& device, const QString& line, const QString& dir) {
  // Both ports are taken while the other is chosen, so they differ.
  QTcpServer first, second;
  if (!first.listen(QHostAddress::LocalHost, 0) || !second.listen(QHostAddress::LocalHost, 0)) {
    error_ = QStringLiteral("no free loopback port");
    return false;
  }
  rfc2217_port_ = first.serverPort();
  tcp_port_ = second.serverPort();
  // Both ports are closed only after both are chosen, so ser2net can bind them itself.
  first.close();
  second.close();
  device_ = device;
  line_ = line;
  dir_ = dir;
  return Serve();
}

bool Ser2netProcess::Restart() {
  Stop();
  return Serve();
}

bool Ser2netProcess::Serve() {
  const QString path = dir_ + QStringLiteral("/ser2net.yaml");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error_ = QStringLiteral("cannot write ") + path;
    return false;
  }
  QTextStream(&file) << "connection: &rfc2217\n"
                     << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
                     << "  connector: serialdev," << device_ << "," << line_ << ",local\n"
                     << "connection: &raw\n"
                     << "  accepter: tcp,127.0.0.1," << tcp_port_ << "\n"
                     << "  connector: serialdev," << device_ << "," << line_ << ",local\n";
  file.close();

  process_.setProgram(QStringLiteral("ser2net"));
  // -n: in the foreground; -d: its messages on standard error, shown when a test fails.
  process_.setArguments({QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), path});
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QIODevice::ReadOnly);
  if (!process_.waitForStarted(kStartBoundMs)) {
    error_ = QStringLiteral("ser2net did not start: ") + process_.errorString();
    return false;
  }
  const bool up = QTest::qWaitFor(
      [&] {
        // The poll also ends when ser2net exits early, for instance on a configuration it rejects,
        // rather than waiting out the whole bound.
        return process_.state() != QProcess::Running ||
               (Listening(rfc2217_port_) && Listening(tcp_port_));
      },
      kStartBoundMs);
  // The state is checked again because the poll also returns true when the process has stopped;
  // the error then carries its output.
  if (!up || process_.state() != QProcess::Running) {
    error_ = QStringLiteral("ser2net does not listen: ") + Log();
    return false;
  }
  return true;
}

void Ser2netProcess::Stop() {
  StopProcess(process_);
}

QString Ser2netProcess::Log() {
  // With merged channels, readAll takes standard output and standard error alike. Appending keeps
  // earlier output available on later calls.
  log_ += QString::fromLocal8Bit(process_.readAll());
  return log_;
}

}  // namespace tqm::e2e
