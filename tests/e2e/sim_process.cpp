#include "sim_process.h"

#include <QDeadlineTimer>

namespace tqm::e2e {
namespace {
// Generous: the module starts in milliseconds, but a loaded machine or a sanitizer build
// may be slow to start any process.
constexpr int kStartBoundMs = 20000;
constexpr int kStopBoundMs = 5000;
}  // namespace

SimProcess::~SimProcess() {
  Stop();
}

bool SimProcess::Start(const QStringList& args, const QString& link) {
  process_.setProgram(QStringLiteral(TQM_SIM_EXE));
  process_.setArguments(QStringList(args) << QStringLiteral("--link") << link);
  process_.start(QIODevice::ReadOnly);
  if (!process_.waitForStarted(kStartBoundMs)) {
    error_ = QStringLiteral("tqm26-sim did not start: ") + process_.errorString();
    return false;
  }
  const QDeadlineTimer deadline(kStartBoundMs);
  while (!process_.canReadLine()) {
    if (deadline.hasExpired() || !process_.waitForReadyRead(deadline.remainingTime())) {
      error_ = QStringLiteral("tqm26-sim printed no device path: ") + Log();
      return false;
    }
  }
  device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
  return !device_.isEmpty();
}

void StopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(kStopBoundMs)) {
    process.kill();
    process.waitForFinished(kStopBoundMs);
  }
}

void SimProcess::Stop() {
  StopProcess(process_);
}

QString SimProcess::Log() {
  log_ += QString::fromLocal8Bit(process_.readAllStandardError());
  return log_;
}

}  // namespace tqm::e2e
