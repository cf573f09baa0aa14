#pragma once
// What the kernel says a process has used, for the benchmarks: CPU time, resident memory,
// open descriptors and threads from /proc.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tqm::bench {

// utime + stime of a process, in clock ticks (/proc/PID/stat fields 14 and 15); -1 when it
// cannot be read.
inline long long CpuTicks(const std::string& pid = "self") {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// The resident set in kB (VmRSS); -1 when it cannot be read.
inline long ResidentKb(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The entries of /proc/PID/`folder` ("fd": open descriptors, "task": threads); -1 when it
// cannot be read.
inline long ProcEntries(const std::string& pid, const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it("/proc/" + pid + "/" + folder, error);
  if (error) return -1;
  long n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return -1;
    ++n;
  }
  return n;
}

}  // namespace tqm::bench
