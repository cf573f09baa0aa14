#pragma once
// The simulated module as a process of its own, as a technician would start it: tqm26-sim
// on a fresh pseudo-terminal, reached through a link in a private directory. Stopped with
// SIGTERM (and, should it not stop, killed) when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tqm::e2e {

// Ends a test's helper process: SIGTERM, and a kill should it not stop in time.
void StopProcess(QProcess& process);

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Starts tqm26-sim with `args` and "--link `link`", and waits (bounded) for the device
  // path it prints first. False, with Error() telling why, when it does not come.
  bool Start(const QStringList& args, const QString& link);
  void Stop();

  const QString& Device() const { return device_; }
  qint64 ProcessId() const { return process_.processId(); }
  const QString& Error() const { return error_; }
  // What the module logged on standard error so far (frames, with -v).
  QString Log();
  // Waits (bounded) until the log holds `text`; false when it did not come.
  bool WaitForLog(const QString& text, int bound_ms);

 private:
  QProcess process_;
  QString device_;
  QString error_;
  QString log_;
};

}  // namespace tqm::e2e
