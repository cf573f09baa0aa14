#pragma once
// tqm26-cli as a user runs it, for the end-to-end tests: one process per command, its exit
// code and both streams, with the port map and the window's settings under the test's
// control.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <string>

namespace tqm::e2e {

struct CliRun {
  int code = -1;
  QString out;
  QString err;
};

// `ports`: TQM26_PORTS; `config`: where the window's settings are (none by default, so the
// user's own do not count).
CliRun Cli(const QStringList& args, const QString& ports = {},
           const QString& config = QStringLiteral("/nonexistent"));

// The run for a failure message: exit code and both streams.
std::string Show(const CliRun& r);

QJsonObject Json(const CliRun& r);

}  // namespace tqm::e2e
