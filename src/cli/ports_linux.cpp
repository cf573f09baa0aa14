// The system's serial devices on Linux: sysfs lists them, /dev/serial/by-id names them,
// access(2) says whether this user may open them.

#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "cli/ports.h"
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

}  // namespace

PortNaming SystemPortNaming() {
  return PortNaming::Linux;
}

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

std::map<std::string, std::string> FriendlyNames() {
  return {};  // the by-id names say what an adapter is
}

PortTarget NamedPort(const std::string& text) {
  if (text.find('/') != std::string::npos) return PortTarget{text, text, 0};
  // A bare name: a by-id name first (they are what a technician copies).
  const std::string by_id = std::string(kByIdDir) + "/" + text;
  if (Exists(by_id)) return PortTarget{by_id, by_id, 0};
  // Then /dev, then a link in the current directory (socat's link=NAME makes one).
  if (!Exists("/dev/" + text) && Exists(text)) return PortTarget{text, text, 0};
  return PortTarget{"/dev/" + text, "/dev/" + text, 0};
}

}  // namespace tqm::cli
