/*
 * Runs the built tqm26-cli as a child process with TQM26_PORTS and XDG_CONFIG_HOME set for the
 * test, gathers its exit code and UTF-8 streams into a CliRun, and formats or parses that result
 * for assertions.
 */
#include "cli_run.h"

#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include "fakes/test_time.h"
#include "sim_process.h"

namespace tqm::e2e {
namespace {
// A bound, not a wait: a command normally ends within a second, a full scan within ten.
const int kRunBoundMs = test::ScaledMs(60000);
}  // namespace

CliRun Cli(const QStringList& args, const QString& ports, const QString& config) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TQM26_PORTS"), ports);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TQM_CLI_EXE), args);
  // On timeout the child is stopped and the run reports code -1 with a message in err, so no test
  // hangs.
  if (!p.waitForFinished(kRunBoundMs)) {
    StopProcess(p);
    return {-1, {}, QStringLiteral("tqm26-cli did not finish")};
  }
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

std::string Show(const CliRun& r) {
  return ("exit " + QString::number(r.code) + "\nstdout: " + r.out + "\nstderr: " + r.err)
      .toStdString();
}

QJsonObject Json(const CliRun& r) {
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

}  // namespace tqm::e2e
