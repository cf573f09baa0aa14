#pragma once
// Which device a --port names, and what the system offers: the serial devices listed from
// sysfs (no toolkit, so a one-shot command starts quickly), their /dev/serial/by-id names,
// whether this user may open them, and the window's port numbering (serial/port_map.h,
// with the TQM26_PORTS overrides). On Windows the COM ports the registry lists, with the
// names Device Manager shows (ports_win.cpp; on Linux ports_linux.cpp).

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "serial/port_map.h"

namespace tqm::cli {

// How the system names its serial ports: device paths on Linux, COMn on Windows.
PortNaming SystemPortNaming();

// The serial devices present (full paths), as the window lists them: USB and ACM adapters,
// on-board UARTs that exist, other tty devices with a driver behind them. On Windows the
// COM ports of the registry's serial map ("COM3").
std::vector<std::string> ListSerialDevices();

// The /dev/serial/by-id link that points to `device`, or "" (always on Windows).
std::string ByIdName(const std::string& device);

// The names the system shows for its ports, by device: on Windows Device Manager's
// ("USB Serial Port (COM3)"), where a driver gives one; none on Linux.
std::map<std::string, std::string> FriendlyNames();

// Whether this user may open `device` for reading and writing; the reason when not. On
// Windows the port is opened (without reading or writing) to tell, since only the system
// knows whether another program holds it.
struct Access {
  bool allowed = false;
  std::string reason;  // "no such device", "permission denied: ... group dialout ..."
};
Access CheckAccess(const std::string& device);

// The user's port overrides, as the window combines them: TQM26_PORTS over the window's
// setting "Ports/Map". A refused text is named in `problem` (when given) and left out.
std::map<int, std::string> UserOverrides(std::string* problem);

// The window's numbering for the devices present, with the user's overrides.
struct CurrentPorts {
  PortMap map;
  std::string problem;
};
CurrentPorts PortsNow();

// A port as the user named it.
struct PortTarget {
  std::string label;   // "COM16 (/dev/pts/3)", "/dev/ttyUSB0", "tcp://gw:4001"
  std::string device;  // a path or a network address
  int number = 0;      // the COM number, 0 when named otherwise
};

enum class PortProblem { Usage, NotFound };
struct PortRefusal {
  PortProblem problem;
  std::string text;
};

// "5", "COM5", "/dev/ttyUSB0", "usb-FTDI_...-port0" (a by-id name), "ttyUSB0" (in /dev,
// else in the current directory), "tcp://HOST:PORT", "rfc2217://HOST:PORT". On Windows a
// number is the COM port of that number whether listed or not (unless the user's map says
// otherwise), and any other name is taken as the system's ("\\.\COM5").
std::variant<PortTarget, PortRefusal> ResolvePort(const std::string& text);

// A port named neither by number nor by network address, as the system finds it.
PortTarget NamedPort(const std::string& text);

}  // namespace tqm::cli
