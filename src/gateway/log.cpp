/*
 * Formats log lines and writes them either to standard error or to memory. OneLine escapes control
 * bytes so that each event stays on one line. StderrLog skips Debug unless verbose, puts the
 * numeric priority or a local time stamp in front of each line, then the level's name, and writes
 * the whole line under a mutex. MemoryLog keeps only the level name and the escaped text.
 */
#include "gateway/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tqm::gateway {
namespace {

std::string_view LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error: ";
    case LogLevel::Warning:
      return "warning: ";
    // Notice, Info and Debug lines carry no name.
    default:
      return "";
  }
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x20 to 0x7E and every byte from 0x80 up are kept, so UTF-8 passes through unchanged;
    // a line feed (0x0A) becomes "\x0A".
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    line += "\\x";
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
  }
  return line;
}

void StderrLog::Write(LogLevel level, std::string_view text) {
  if (level == LogLevel::Debug && !verbose_) return;
  std::string line;
  if (journal_) {
    // The enum's values are the syslog priorities, so an Error line starts "<3>" and a Warning
    // line "<4>".
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    line = stamp;
  }
  line += LevelName(level);
  line += OneLine(text);
  line += '\n';
  // The line is fully built before the lock is taken, so the lock covers only a single fwrite, and
  // lines from different threads never interleave.
  const std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Each line is flushed at once, so it reaches the journal or terminal without waiting for a
  // buffer to fill.
  std::fflush(stderr);
}

void MemoryLog::Write(LogLevel level, std::string_view text) {
  const std::lock_guard lock(mutex_);
  // Lines kept in memory carry no time stamp or priority, only the level name and the escaped
  // text.
  lines_.push_back(std::string(LevelName(level)) + OneLine(text));
}

std::vector<std::string> MemoryLog::Lines() const {
  const std::lock_guard lock(mutex_);
  return lines_;
}

bool MemoryLog::Contains(std::string_view part) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace tqm::gateway
