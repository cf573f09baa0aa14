// ports: the serial devices and the COM numbers the window gives them.

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/ports.h"
#include "serial/net_address.h"

namespace tqm::cli {

// Prints the ports the COM map knows about, either as JSON or as one aligned line per port. Rows
// are built once and then rendered in one of two ways.
ExitCode RunPorts(const Options& options, Streams io) {
  const CurrentPorts now = PortsNow();
  // A problem with the current map is only reported on stderr; listing goes on and the exit code
  // stays Done.
  if (!now.problem.empty()) io.err << "tqm26-cli: " << now.problem << "\n";
  const std::vector<std::string> present = ListSerialDevices();
  // A linear search of the present devices; the list is small.
  auto is_present = [&present](const std::string& d) {
    return std::find(present.begin(), present.end(), d) != present.end();
  };
  const std::map<int, std::string> overrides = UserOverrides(nullptr);
  const std::map<std::string, std::string> friendly = FriendlyNames();

  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  // Entries come in the map's own order, so rows follow it.
  for (const auto& [number, device] : now.map.Entries()) {
    // Fixed numbers stand for devices whether present or not; list the present ones and
    // every number the user mapped.
    if (!is_present(device) && overrides.count(number) == 0) continue;
    // Network devices get no by-id lookup; an empty by_id keeps the key present in JSON.
    const bool network = HasNetScheme(device);
    const Access access = CheckAccess(device);
    const std::string by_id = network ? std::string() : ByIdName(device);
    rows.push_back({{"port", "COM" + std::to_string(number)},
                    {"number", number},
                    {"device", device},
                    {"by_id", by_id},
                    {"network", network},
                    {"access", access.allowed},
                    {"reason", access.reason}});
    // What the system calls the port (Windows' Device Manager), where it has a name.
    if (const auto name = friendly.find(device); name != friendly.end()) {
      rows.back()["name"] = name->second;
    }
  }
  // The JSON form is printed before the empty check, so an empty listing still prints {"ports":
  // []}.
  if (options.json) {
    io.out << nlohmann::ordered_json{{"ports", rows}}.dump(2) << "\n";
    return ExitCode::Done;
  }
  if (rows.empty()) {
    // The hint depends on the platform's port naming.
    io.out << (SystemPortNaming() == PortNaming::Windows
                   ? "no COM ports (Device Manager shows whether Windows sees the adapter)\n"
                   : "no serial devices (map one with TQM26_PORTS=\"N=/dev/...\")\n");
    return ExitCode::Done;
  }
  for (const auto& row : rows) {
    std::string line = row["port"].get<std::string>();
    // Pads the label to seven columns so the device names line up; "COM3" gets three spaces.
    line.resize(7, ' ');
    line += row["device"].get<std::string>();
    if (!row["by_id"].get<std::string>().empty()) line += "  " + row["by_id"].get<std::string>();
    if (row.contains("name")) line += "  " + row["name"].get<std::string>();
    // Network ports show no access result; local ones show either "may be opened" or the reason
    // from CheckAccess.
    if (row["network"].get<bool>()) {
      line += "  network port";
    } else {
      line +=
          row["access"].get<bool>() ? "  may be opened" : "  " + row["reason"].get<std::string>();
    }
    io.out << line << "\n";
  }
  return ExitCode::Done;
}

}  // namespace tqm::cli
