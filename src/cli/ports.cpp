#include "cli/ports.h"

#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "cli/window_settings.h"
#include "platform/english_texts.h"
#include "serial/net_address.h"

namespace tqm::cli {
namespace {

constexpr const char* kByIdDir = "/dev/serial/by-id";

std::vector<std::string> DirEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// An on-board UART that the kernel registers whether or not it exists reports type 0
// (unknown) in sysfs; those are not ports.
bool UnusedUart(const std::string& name) {
  std::ifstream type("/sys/class/tty/" + name + "/type");
  int value = -1;
  return (type >> value) && value == 0;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> ListSerialDevices() {
  std::vector<std::string> devices;
  for (const std::string& name : DirEntries("/sys/class/tty")) {
    // Consoles and pseudo-terminals have no device behind them.
    if (!Exists("/sys/class/tty/" + name + "/device/driver")) continue;
    if (UnusedUart(name)) continue;
    if (Exists("/dev/" + name)) devices.push_back("/dev/" + name);
  }
  std::sort(devices.begin(), devices.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  return devices;
}

std::string ByIdName(const std::string& device) {
  const std::string target = RealPath(device);
  if (target.empty()) return {};
  for (const std::string& name : DirEntries(kByIdDir)) {
    const std::string link = std::string(kByIdDir) + "/" + name;
    if (RealPath(link) == target) return link;
  }
  return {};
}

Access CheckAccess(const std::string& device) {
  if (HasNetScheme(device)) return {true, {}};
  if (::access(device.c_str(), R_OK | W_OK) == 0) return {true, {}};
  if (errno == ENOENT || errno == ENOTDIR) return {false, "no such device"};
  struct stat st {};
  std::string owner = "its group";
  if (::stat(device.c_str(), &st) == 0) {
    if (const struct group* g = ::getgrgid(st.st_gid)) owner = std::string("group ") + g->gr_name;
  }
  return {false, "permission denied: join " + owner +
                     " (sudo usermod -aG GROUP $USER, then log in again)"};
}

std::map<int, std::string> UserOverrides(std::string* problem) {
  const char* env = std::getenv(kPortsEnvironmentVariable);
  const PortOverrides from_env =
      ParsePortOverrides(env ? env : "", PortNaming::Linux, EnglishTexts());
  const PortOverrides from_setting =
      ParsePortOverrides(WindowPortMapSetting(), PortNaming::Linux, EnglishTexts());
  if (problem) {
    if (!from_env.ok())
      *problem = std::string(kPortsEnvironmentVariable) + ": " + from_env.error_text;
    if (!from_setting.ok()) {
      *problem +=
          (problem->empty() ? "" : "; ") + std::string("Ports/Map: ") + from_setting.error_text;
    }
  }
  // As in the window: the environment wins over the setting.
  return CombineOverrides(from_setting.ports, from_env.ports);
}

CurrentPorts PortsNow() {
  CurrentPorts now;
  now.map = BuildPortMap(ListSerialDevices(), UserOverrides(&now.problem), PortNaming::Linux);
  return now;
}

std::variant<PortTarget, PortRefusal> ResolvePort(const std::string& text) {
  if (HasNetScheme(text)) {
    const ParsedNetAddress parsed = ParseNetAddress(text, EnglishTexts());
    if (!parsed.address) return PortRefusal{PortProblem::Usage, text + ": " + parsed.refusal};
    return PortTarget{text, text, 0};
  }
  std::string digits = text;
  if (digits.size() > 3 && (digits[0] == 'C' || digits[0] == 'c') &&
      (digits[1] == 'O' || digits[1] == 'o') && (digits[2] == 'M' || digits[2] == 'm')) {
    digits = digits.substr(3);
  }
  if (AllDigits(digits)) {
    const int number = digits.size() > 3 ? 0 : std::atoi(digits.c_str());
    if (number < 1 || number > kMaxPortNumber) {
      return PortRefusal{PortProblem::Usage, "port number " + text + " is not 1..100"};
    }
    const CurrentPorts now = PortsNow();
    const std::string device = now.map.Device(number);
    const std::string label = "COM" + std::to_string(number);
    if (device.empty()) {
      return PortRefusal{PortProblem::NotFound,
                         label + " stands for no device (map it with TQM26_PORTS, e.g. " +
                             std::to_string(number) + "=/dev/ttyUSB0)" +
                             (now.problem.empty() ? "" : "; " + now.problem)};
    }
    return PortTarget{label + " (" + device + ")", device, number};
  }
  if (text.find('/') != std::string::npos) return PortTarget{text, text, 0};
  // A bare name: a by-id name first (they are what a technician copies).
  const std::string by_id = std::string(kByIdDir) + "/" + text;
  if (Exists(by_id)) return PortTarget{by_id, by_id, 0};
  // Then /dev, then a link in the current directory (socat's link=NAME makes one).
  if (!Exists("/dev/" + text) && Exists(text)) return PortTarget{text, text, 0};
  return PortTarget{"/dev/" + text, "/dev/" + text, 0};
}

}  // namespace tqm::cli
