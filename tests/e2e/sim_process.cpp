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

bool SimProcess::WaitForLog(const QString& text, int bound_ms) {
  const QDeadlineTimer bound(bound_ms);
  // waitForReadyRead waits on the channel being read: the log's, for as long as this takes.
  const QProcess::ProcessChannel channel = process_.readChannel();
  process_.setReadChannel(QProcess::StandardError);
  bool found = Log().contains(text);
  while (!found && !bound.hasExpired() &&
         process_.waitForReadyRead(static_cast<int>(bound.remainingTime()))) {
    found = Log().contains(text);
  }
  process_.setReadChannel(channel);
  return found;
}

}  // namespace tqm::e2e
