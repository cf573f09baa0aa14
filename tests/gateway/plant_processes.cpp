/*
 * Drives the programs around the gateway in end-to-end tests. Each class writes a configuration if
 * it needs one, starts its program under a QProcess on loopback, and keeps all the output read so
 * far, since readAll consumes it. Readiness is judged from the kernel's socket tables, not from a
 * fixed sleep. Every wait polls through QTest::qWaitFor, so Qt events keep running until a
 * condition holds or its bound passes. The broker and Prometheus are fed or queried by short-lived
 * clients: mosquitto_pub, a raw HTTP/1.0 GET, and a text scan of the metrics that come back.
 */
#include "plant_processes.h"

#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <limits>

#include "sim_process.h"

namespace tqm::e2e {
namespace {

// Bound for a process to start, for the broker to start listening and for one publish to finish.
constexpr int kStartBoundMs = 20000;

// "0100007F" (little-endian IPv4) or 32 hex digits (IPv6) as an address text.
QString AddressOf(const QByteArray& hex) {
  // The two conversions together reverse the four bytes whatever the host's order: "0100007F"
  // parses to 0x0100007F and becomes 0x7F000001, which QHostAddress reads as 127.0.0.1.
  bool ok = false;
  if (hex.size() == 8) {
    const quint32 v = hex.toUInt(&ok, 16);
    return QHostAddress(qFromBigEndian(qToLittleEndian(v))).toString();
  }
  // For IPv6, each of the four 8-digit words is parsed and its bytes are stored lowest first. This
  // reverses the bytes within each word but keeps the words in their order.
  Q_IPV6ADDR bytes;
  for (int word = 0; word < 4; ++word) {
    const quint32 v = hex.mid(word * 8, 8).toUInt(&ok, 16);
    for (int b = 0; b < 4; ++b) bytes[word * 4 + b] = static_cast<quint8>(v >> (8 * b));
  }
  return QHostAddress(bytes).toString();
}

}  // namespace

// Reads both tables line by line. After simplified(), a row's second field is the local address
// and port and its fourth is the state, so the header row fails the state test.
QStringList ListeningAddresses(uint16_t port) {
  QStringList found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() < 4 || fields[3] != "0A") continue;  // 0A: LISTEN
      const QList<QByteArray> local = fields[1].split(':');
      // The port is hex as well: 1883 appears as 075B.
      if (local.size() != 2 || local[1].toUInt(nullptr, 16) != port) continue;
      found << AddressOf(local[0]);
    }
  }
  return found;
}

bool WaitUntilListening(uint16_t port, int bound_ms) {
  return QTest::qWaitFor([&] { return !ListeningAddresses(port).isEmpty(); }, bound_ms);
}

BrokerProcess::~BrokerProcess() {
  Stop();
}

// The arguments are stored first so Restart can replay them, and the configuration file is
// rewritten on every start.
bool BrokerProcess::Start(const QString& dir, uint16_t port, bool persistence,
                          const QString& more) {
  dir_ = dir;
  port_ = port;
  persistence_ = persistence;
  more_ = more;
  const QString path = dir + QStringLiteral("/mosquitto.conf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream conf(&file);
  conf << "listener " << port << " 127.0.0.1\n"
       << "allow_anonymous true\n"
       << "max_queued_messages 0\n"
       << "log_dest stderr\n"
       << "log_type error\nlog_type warning\nlog_type notice\n";
  // Started as root, Mosquitto would become its own user, which may not write into the
  // test's private directory; it stays who the test is.
  if (::geteuid() == 0) conf << "user root\n";
  if (persistence) {
    conf << "persistence true\npersistence_location " << dir << "/\n";
  } else {
    conf << "persistence false\n";
  }
  conf << more;
  conf.flush();
  file.close();
  process_.setProgram(QStringLiteral("mosquitto"));
  process_.setArguments({QStringLiteral("-c"), path});
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QIODevice::ReadOnly);
  if (!process_.waitForStarted(kStartBoundMs)) return false;
  return QTest::qWaitFor(
             [&] {
               return process_.state() != QProcess::Running ||
                      ListeningAddresses(port).contains(QStringLiteral("127.0.0.1"));
             },
             kStartBoundMs) &&
         process_.state() == QProcess::Running;
}

void BrokerProcess::Stop() {
  StopProcess(process_);
}

// readAll consumes what it returns, so the text is accumulated and each call returns everything
// read since the object was created.
QString BrokerProcess::Log() {
  log_ += QString::fromLocal8Bit(process_.readAll());
  return log_;
}

SubscriberProcess::~SubscriberProcess() {
  Stop();
}

// -v prints each message as its topic, a space and its payload, which Take relies on. With a
// session id, -c asks the broker to keep that session across disconnects.
bool SubscriberProcess::Start(uint16_t port, const QString& filter, const QString& session) {
  QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(port), QStringLiteral("-t"), filter, QStringLiteral("-q"),
                   QStringLiteral("1"), QStringLiteral("-v")};
  if (!session.isEmpty()) args << QStringLiteral("-c") << QStringLiteral("-i") << session;
  process_.setProgram(QStringLiteral("mosquitto_sub"));
  process_.setArguments(args);
  process_.start(QIODevice::ReadOnly);
  return process_.waitForStarted(kStartBoundMs);
}

void SubscriberProcess::Stop() {
  StopProcess(process_);
}

// Appends new output, then cuts off each complete line, and an unfinished tail waits in partial_
// for its newline. The topic ends at the first space, so a line without a space becomes a topic
// with an empty payload.
void SubscriberProcess::Take() {
  partial_ += process_.readAllStandardOutput();
  int end = 0;
  while ((end = partial_.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(partial_.left(end));
    partial_.remove(0, end + 1);
    const int space = line.indexOf(QLatin1Char(' '));
    messages_.push_back(space < 0 ? MqttMessage{line, QString()}
                                  : MqttMessage{line.left(space), line.mid(space + 1)});
  }
}

// Each poll collects new output first, so `done` always sees every message received so far, not
// only the new ones.
bool SubscriberProcess::WaitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done,
                                int bound_ms) {
  return QTest::qWaitFor(
      [&] {
        Take();
        return done(messages_);
      },
      bound_ms);
}

std::vector<MqttMessage> SubscriberProcess::Messages() {
  Take();
  return messages_;
}

std::vector<MqttMessage> SubscriberProcess::On(const QString& topic) {
  Take();
  std::vector<MqttMessage> on;
  for (const MqttMessage& m : messages_) {
    if (m.topic == topic) on.push_back(m);
  }
  return on;
}

GatewayProcess::~GatewayProcess() {
  StopProcess(process_);
}

bool GatewayProcess::Start(const QStringList& args) {
  process_.setProgram(QStringLiteral(TQM_GATEWAY_EXE));
  process_.setArguments(args);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QIODevice::ReadOnly);
  return process_.waitForStarted(kStartBoundMs);
}

// Returns zero when the process is not running. Otherwise it sends SIGTERM and allows 10 s for the
// exit, after which StopProcess takes over and -1 is returned.
int GatewayProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return 0;
  QElapsedTimer took;
  took.start();
  process_.terminate();
  if (!process_.waitForFinished(10000)) {
    StopProcess(process_);
    return -1;
  }
  return static_cast<int>(took.elapsed());
}

void GatewayProcess::Signal(int signal) {
  ::kill(static_cast<pid_t>(process_.processId()), signal);
}

bool GatewayProcess::WaitForLog(const QString& part, int bound_ms) {
  return QTest::qWaitFor([&] { return Log().contains(part); }, bound_ms);
}

QString GatewayProcess::Log() {
  log_ += QString::fromUtf8(process_.readAll());
  return log_;
}

PrometheusProcess::~PrometheusProcess() {
  StopProcess(process_);
}

bool PrometheusProcess::Start(const QString& dir, uint16_t port, uint16_t target,
                              const QString& rules) {
  port_ = port;
  const QString path = dir + QStringLiteral("/prometheus.yml");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream conf(&file);
  conf << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n";
  if (!rules.isEmpty()) conf << "rule_files:\n  - " << rules << "\n";
  conf << "scrape_configs:\n  - job_name: tqm26\n    static_configs:\n"
       << "      - targets: ['127.0.0.1:" << target << "']\n";
  conf.flush();
  file.close();
  process_.setProgram(QStringLiteral("prometheus"));
  process_.setArguments({QStringLiteral("--config.file=") + path,
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                         QStringLiteral("--storage.tsdb.path=") + dir + QStringLiteral("/tsdb")});
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QIODevice::ReadOnly);
  return process_.waitForStarted(kStartBoundMs);
}

QJsonObject PrometheusProcess::Api(const QString& path) {
  return QJsonDocument::fromJson(HttpGet(port_, path)).object();
}

// The query is percent-encoded so braces, quotes and spaces survive in the URL. A missing data or
// result object yields an empty array.
QJsonArray PrometheusProcess::Query(const QString& promql) {
  const QJsonObject j = Api(QStringLiteral("/api/v1/query?query=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(promql)));
  return j[QStringLiteral("data")].toObject()[QStringLiteral("result")].toArray();
}

QString PrometheusProcess::Log() {
  log_ += QString::fromUtf8(process_.readAll());
  return log_;
}

// A null payload sends -n for an empty message, while an empty but non-null one goes as -m with
// empty text. `extra` arguments come last. The result is true only when mosquitto_pub exits with
// code 0 within the bound.
bool Publish(uint16_t port, const QString& topic, const QString& payload, bool retain,
             const QStringList& extra) {
  QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(port), QStringLiteral("-q"), QStringLiteral("1"),
                   QStringLiteral("-t"), topic};
  if (payload.isNull()) {
    args << QStringLiteral("-n");
  } else {
    args << QStringLiteral("-m") << payload;
  }
  if (retain) args << QStringLiteral("-r");
  args << extra;
  QProcess pub;
  pub.start(QStringLiteral("mosquitto_pub"), args);
  return pub.waitForFinished(kStartBoundMs) && pub.exitCode() == 0;
}

// HTTP/1.0 makes the server close the connection after its answer, so reading runs until the
// socket leaves the connected state or 10 s pass. The last readAll collects bytes that arrived
// with the close.
QByteArray HttpGet(uint16_t port, const QString& path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return {};
  socket.write("GET " + path.toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  QByteArray response;
  const QDeadlineTimer deadline(10000);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    response += socket.readAll();
  }
  response += socket.readAll();
  // The body starts after the first blank line, and a response without one yields an empty body.
  const int body = response.indexOf("\r\n\r\n");
  return body < 0 ? QByteArray() : response.mid(body + 4);
}

// Takes the first line that starts with `series` followed by a space and parses the rest, so
// x{a="1"} 3 gives 3. The required space keeps `up` from matching `up_total 5`. A rest that does
// not parse gives 0, not NaN.
double Sample(const QByteArray& metrics, const QString& series) {
  for (const QByteArray& line : metrics.split('\n')) {
    const QString text = QString::fromUtf8(line);
    if (text.startsWith(series + QLatin1Char(' '))) return text.mid(series.size() + 1).toDouble();
  }
  return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace tqm::e2e
