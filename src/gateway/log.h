#pragma once
// The gateway's log: one line per event, to standard error, which systemd's journal keeps.
// Under the journal each line carries its priority ("<3>" ...) so `journalctl -p warning`
// finds the faults; on a terminal each line carries its local time instead.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tqm::gateway {

// `text` as one line of the log: control characters (a line break, a carriage return, an
// escape) are written as \xNN. Topics, payloads and properties come from outside and end up
// in log lines, and a line break in one must not forge a line, or under the journal a
// priority, of its own.
std::string OneLine(std::string_view text);

enum class LogLevel : uint8_t { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

class ILog {
 public:
  virtual ~ILog() = default;
  virtual void Write(LogLevel level, std::string_view text) = 0;
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Notice(std::string_view text) { Write(LogLevel::Notice, text); }
  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
};

class StderrLog : public ILog {
 public:
  // `verbose`: Debug lines too. `journal`: priorities instead of times (JOURNAL_STREAM set).
  StderrLog(bool verbose, bool journal) : verbose_(verbose), journal_(journal) {}
  void Write(LogLevel level, std::string_view text) override;

 private:
  const bool verbose_;
  const bool journal_;
  std::mutex mutex_;
};

// Keeps the lines, for tests.
class MemoryLog : public ILog {
 public:
  void Write(LogLevel level, std::string_view text) override;
  std::vector<std::string> Lines() const;
  bool Contains(std::string_view part) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tqm::gateway
