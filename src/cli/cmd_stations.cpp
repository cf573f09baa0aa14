// scan --stations A-B: which stations answer on one port at one rate, by the master
// library's station scan; the modules found with their sensor type and temperature, and a
// station whose replies keep colliding named as probably two modules at one address.
// Progress and the time left go to standard error when it is a terminal.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/session.h"
#include "master/adapter_latency.h"
#include "master/station_scan.h"
#include "master/value_json.h"

namespace tqm::cli {
namespace {

using master::StationFinding;
using master::StationScan;
using master::StationScanProgress;
using master::StationVerdict;

std::vector<uint8_t> StationList(const Options& options) {
  std::vector<uint8_t> stations;
  for (int s = options.stations->first; s <= options.stations->second; ++s) {
    stations.push_back(static_cast<uint8_t>(s));
  }
  return stations;
}

// "id 14972  sensor-type pt100  temperature 23.5 °C"; a detail that failed shows "?" and
// why.
std::string DetailsText(const StationFinding& finding) {
  std::string text;
  for (const auto& detail : finding.details) {
    text += "  " + std::string(detail.param->id) + " ";
    if (const auto* value = std::get_if<Value>(&detail.value)) {
      text += FormatValue(*detail.param, *value);
    } else {
      text += "? (" + std::get<master::ModuleFailure>(detail.value).text + ")";
    }
  }
  return text;
}

// `gateway`: the Modbus TCP gateway the port reaches the modules through, whose own line
// settings are not the ones given here (none: a line of the tool's own).
nlohmann::ordered_json FoundJson(const StationFinding& finding, const std::string& port,
                                 const LinkSettings& line, const std::string& gateway) {
  nlohmann::ordered_json module = {{"port", port}};
  if (gateway.empty()) {
    module["baud"] = line.baud;
    module["line"] = Describe(line);
  } else {
    module["baud"] = nullptr;
    module["line"] = "behind the Modbus TCP gateway at " + gateway;
  }
  module["station"] = finding.station;
  nlohmann::ordered_json errors = nlohmann::ordered_json::object();
  for (const auto& detail : finding.details) {
    const std::string id(detail.param->id);
    if (const auto* value = std::get_if<Value>(&detail.value)) {
      module[id] = JsonOf(*detail.param, *value);
    } else {
      module[id] = nullptr;
      errors[id] = std::get<master::ModuleFailure>(detail.value).text;
    }
  }
  if (!errors.empty()) module["errors"] = errors;
  if (finding.late) module["late"] = true;
  return module;
}

// The progress line, rewritten in place: "station 57 of 1..247, 2 found, about 8 s left";
// stations that answered damaged are no modules and are counted apart ("2 found, 1
// damaged").
void ShowProgress(std::ostream& err, const Options& options, const StationScanProgress& p) {
  std::string line = "station " + std::to_string(p.station) + " of " +
                     std::to_string(options.stations->first) + ".." +
                     std::to_string(options.stations->second) + ", " + std::to_string(p.found) +
                     " found, " +
                     (p.damaged > 0 ? std::to_string(p.damaged) + " damaged, " : std::string()) +
                     "about " + std::to_string((p.left + 999'999) / 1'000'000) + " s left";
  line.resize(std::max<std::size_t>(line.size(), 60), ' ');
  err << "\r" << line << std::flush;
}

}  // namespace

ExitCode RunStationScan(const Options& options, Streams io) {
  const std::string& name = options.ports.front();
  auto opened = OpenPort(name, options.line, options);
  if (auto* failure = std::get_if<Failure>(&opened)) {
    if (options.json) {
      io.out << nlohmann::ordered_json{{"modules", nlohmann::ordered_json::array()},
                                       {"damaged", nlohmann::ordered_json::array()},
                                       {"unavailable", {{name, failure->text}}}}
                    .dump(2)
             << "\n";
    } else {
      io.err << "tqm26-cli: " << failure->text << "\n";
    }
    return failure->code;
  }
  auto& port = std::get<OpenedPort>(opened);
  FrameLogger logger(io.err, options.verbose);
  // A USB adapter's latency timer holds every reply back: the wait must take it in.
  const int latency_ms = options.latency_ms.value_or(master::AdapterLatencyMs(port.target.device));
  const int turnaround_ms = options.turnaround_ms.value_or(master::kScanTurnaroundMs);
  StationScan scan(*port.line, options.line,
                   {StationList(options), options.timeout_ms, options.gap_ms,
                    options.retries.value_or(0), master::DefaultScanDetails(), turnaround_ms,
                    latency_ms},
                   logger.For(port.target.label));
  if (options.verbose) {
    io.err << port.target.label << ": each station waits " << scan.TimeoutMs()
           << " ms for a reply's first byte"
           << (options.timeout_ms ? std::string(" (--timeout)")
                                  : " (turnaround " + std::to_string(turnaround_ms) +
                                        " ms, adapter latency " + std::to_string(latency_ms) +
                                        (options.latency_ms ? " ms)" : " ms from the system)"))
           << "\n";
  }
  // Progress only for a person watching; a log or a pipe gets the result alone.
  const bool progress = ::isatty(STDERR_FILENO) != 0 && !options.verbose;
  const master::StationScanReport report =
      scan.Run(progress ? StationScan::Progress([&](const StationScanProgress& p) {
        ShowProgress(io.err, options, p);
      })
                        : StationScan::Progress());
  if (progress) io.err << "\r" << std::string(60, ' ') << "\r" << std::flush;

  const std::string& label = port.target.label;
  const std::string gateway = port.line->GatewayName();
  const std::string where =
      label + "  " + (gateway.empty() ? Describe(options.line) : "the gateway's line");
  nlohmann::ordered_json modules = nlohmann::ordered_json::array();
  nlohmann::ordered_json damaged = nlohmann::ordered_json::array();
  bool any_found = false;
  for (const StationFinding& finding : report.findings) {
    if (finding.verdict == StationVerdict::Found) {
      any_found = true;
      modules.push_back(FoundJson(finding, label, options.line, gateway));
      if (!options.json) {
        io.out << where << "  station " << int{finding.station} << DetailsText(finding)
               << (finding.late ? "  (late: it answers after the scan's wait; read with " +
                                      std::to_string(scan.LateTimeoutMs()) + " ms)"
                                : std::string())
               << "\n";
      }
      continue;
    }
    damaged.push_back({{"port", label},
                       {"station", finding.station},
                       {"verdict", std::string(VerdictText(finding.verdict))},
                       {"reply", finding.text}});
    if (finding.late) damaged.back()["late"] = true;
    if (!options.json) {
      io.out << where << "  station " << int{finding.station} << "  "
             << VerdictText(finding.verdict) << ": " << finding.text << "\n";
    }
  }
  nlohmann::ordered_json unavailable = nlohmann::ordered_json::object();
  if (report.port_failure) unavailable[name] = report.port_failure->text;
  if (options.json) {
    io.out << nlohmann::ordered_json{{"modules", modules},
                                     {"damaged", damaged},
                                     {"unavailable", unavailable}}
                  .dump(2)
           << "\n";
  }
  if (report.port_failure) {
    if (!options.json) io.err << "tqm26-cli: " << report.port_failure->text << "\n";
    return ExitCode::PortUnavailable;
  }
  if (any_found) return ExitCode::Done;
  if (!options.json) io.err << "tqm26-cli: no module answers\n";
  return damaged.empty() ? ExitCode::NoAnswer : ExitCode::Corrupt;
}

}  // namespace tqm::cli
