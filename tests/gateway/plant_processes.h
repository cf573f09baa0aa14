#pragma once
// The plant around the gateway in the end-to-end tests, each part a real program in its own
// process on loopback: Mosquitto as the broker, mosquitto_sub as an independent subscriber,
// the gateway itself, and small clients (mosquitto_pub, an HTTP GET). Every wait is for an
// event, bounded by a deadline.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace tqm::e2e {

// The local addresses ("127.0.0.1", "::1", "0.0.0.0", "::") that listen on TCP `port`, as
// the kernel lists its sockets (/proc/net/tcp and tcp6).
QStringList ListeningAddresses(uint16_t port);
bool WaitUntilListening(uint16_t port, int bound_ms);

class BrokerProcess {
 public:
  ~BrokerProcess();
  // Mosquitto on 127.0.0.1:`port`, its files in `dir`; with `persistence` it keeps its
  // clients' sessions and queued messages across a restart (for a subscriber that must not
  // miss what comes while it reconnects). `more` is added to its configuration (a second
  // listener, with TLS).
  bool Start(const QString& dir, uint16_t port, bool persistence = false, const QString& more = {});
  void Stop();
  bool Restart() { return Start(dir_, port_, persistence_, more_); }
  uint16_t Port() const { return port_; }
  QString Log();

 private:
  QProcess process_;
  QString dir_;
  uint16_t port_ = 0;
  bool persistence_ = false;
  QString more_;
  QString log_;
};

struct MqttMessage {
  QString topic;
  QString payload;
};

class SubscriberProcess {
 public:
  ~SubscriberProcess();
  // mosquitto_sub on `filter` at QoS 1; `session`: a client id whose session the broker
  // keeps (none: a clean session).
  bool Start(uint16_t port, const QString& filter, const QString& session = {});
  void Stop();
  // Waits until `done` holds over the messages so far, or `bound_ms` passed.
  bool WaitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done, int bound_ms);
  std::vector<MqttMessage> Messages();
  std::vector<MqttMessage> On(const QString& topic);

 private:
  void Take();
  QProcess process_;
  QByteArray partial_;
  std::vector<MqttMessage> messages_;
};

class GatewayProcess {
 public:
  ~GatewayProcess();
  bool Start(const QStringList& args);
  // SIGTERM; the milliseconds it took to end (-1 when it did not within the bound).
  int Stop();
  void Signal(int signal);
  bool Running() const { return process_.state() == QProcess::Running; }
  qint64 ProcessId() const { return process_.processId(); }
  int ExitCode() const { return process_.exitCode(); }
  // Waits until the gateway's log holds `part`.
  bool WaitForLog(const QString& part, int bound_ms);
  QString Log();

 private:
  QProcess process_;
  QString log_;
};

class PrometheusProcess {
 public:
  ~PrometheusProcess();
  // Debian's Prometheus on 127.0.0.1:`port`, its files in `dir`, scraping the metrics at
  // 127.0.0.1:`target` every second and evaluating `rules` (a rules file, if given) as often.
  bool Start(const QString& dir, uint16_t port, uint16_t target, const QString& rules = {});
  // The JSON its HTTP API answers `path` (with its query) with; empty when none.
  QJsonObject Api(const QString& path);
  // data.result of the instant query `promql`.
  QJsonArray Query(const QString& promql);
  QString Log();

 private:
  QProcess process_;
  uint16_t port_ = 0;
  QString log_;
};

// mosquitto_pub of one message (an empty payload when `payload` is null); true once sent.
bool Publish(uint16_t port, const QString& topic, const QString& payload, bool retain = false,
             const QStringList& extra = {});

// The body of http://127.0.0.1:`port``path`, empty when there is no answer.
QByteArray HttpGet(uint16_t port, const QString& path);

// The value of the Prometheus sample `series` (name and labels, as the endpoint writes them)
// in `metrics`; NaN when it is not there.
double Sample(const QByteArray& metrics, const QString& series);

}  // namespace tqm::e2e
