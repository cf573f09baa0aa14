#pragma once
// A serial device server for the tests: ser2net (Debian's ser2net 4) in its own process,
// serving one device on two free loopback ports, RFC 2217 and raw TCP, from a generated
// YAML file. Start() returns once both ports listen (polled, bounded); the object stops the
// server (SIGTERM, then kill) when it goes.

#include <QProcess>
#include <QString>
#include <cstdint>

namespace tqm::e2e {

class Ser2netProcess {
 public:
  Ser2netProcess() = default;
  ~Ser2netProcess();
  Ser2netProcess(const Ser2netProcess&) = delete;
  Ser2netProcess& operator=(const Ser2netProcess&) = delete;

  // Serves `device` with the line settings `line` ("9600n81"), writing its configuration
  // into `dir`. False, with Error() telling why, when it does not come up.
  bool Start(const QString& device, const QString& line, const QString& dir);
  void Stop();
  // Serves the same device on the same ports again after Stop(), as a device server that
  // restarts does.
  bool Restart();

  uint16_t Rfc2217Port() const { return rfc2217_port_; }
  uint16_t TcpPort() const { return tcp_port_; }
  QString Rfc2217Address() const;
  QString TcpAddress() const;
  const QString& Error() const { return error_; }
  QString Log();

 private:
  bool Serve();

  QProcess process_;
  QString device_;
  QString line_;
  QString dir_;
  uint16_t rfc2217_port_ = 0;
  uint16_t tcp_port_ = 0;
  QString error_;
  QString log_;
};

// A loopback port on which nothing listens now (the system's choice, released at once).
uint16_t FreeLoopbackPort();

}  // namespace tqm::e2e
