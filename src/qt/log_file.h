#pragma once
// A text file written line by line for a log: each line reaches the operating system
// before Append returns (a crash of the tool loses nothing appended), and a file that was
// deleted or moved away while open counts as a failure, since nothing more would reach the
// name the user chose.

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ui/trend_log.h"

namespace tqm::qt {

class LogFile : public ILogFile {
 public:
  // Creates (or empties) the file; the reason when it cannot.
  static std::variant<std::unique_ptr<LogFile>, std::string> Create(const QString& path);
  // Opens the file to add rows at its end (created when missing); `header` is written first
  // into a file that is empty. The reason when it cannot.
  static std::variant<std::unique_ptr<LogFile>, std::string> OpenForAppend(const QString& path,
                                                                           std::string_view header);

  std::optional<std::string> Append(std::string_view line) override;
  std::string Name() const override;

 private:
  explicit LogFile(const QString& path) : file_(path) {}
  QFile file_;
};

}  // namespace tqm::qt
