/*
 * Wraps one QFile behind factories that return either an open log or the error text; the private
 * constructor means callers only get a log that opened successfully. OpenForAppend writes the
 * header through Append, and only into an empty file. Append writes and flushes each line, then
 * checks that the name still exists; on any failure it closes the file and returns the reason.
 */
#include "qt/log_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <variant>

namespace tqm::qt {

std::variant<std::unique_ptr<LogFile>, std::string> LogFile::Create(const QString& path) {
  std::unique_ptr<LogFile> log(new LogFile(path));
  if (!log->file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return log->file_.errorString().toStdString();
  }
  return log;
}

std::variant<std::unique_ptr<LogFile>, std::string> LogFile::OpenForAppend(
    const QString& path, std::string_view header) {
  std::unique_ptr<LogFile> log(new LogFile(path));
  if (!log->file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
    return log->file_.errorString().toStdString();
  }
  if (log->file_.size() == 0) {
    // Size 0 means a new or emptied file; a file that already has rows gets no second header.
    if (auto error = log->Append(header)) return *error;
  }
  return log;
}

std::optional<std::string> LogFile::Append(std::string_view line) {
  const auto size = static_cast<qint64>(line.size());
  if (file_.write(line.data(), size) != size || !file_.flush()) {
    // The reason is captured before close, which the error text may not survive.
    const QString reason = file_.errorString();
    file_.close();
    return reason.toStdString();
  }
  // An open file that was removed or renamed still accepts writes, so the name is checked after
  // every line.
  if (!QFileInfo::exists(file_.fileName())) {
    file_.close();
    return QCoreApplication::translate("tqm::qt::LogFile", "文件已被删除或移走").toStdString();
  }
  return std::nullopt;
}

std::string LogFile::Name() const {
  return QDir::toNativeSeparators(QFileInfo(file_.fileName()).absoluteFilePath()).toStdString();
}

}  // namespace tqm::qt
