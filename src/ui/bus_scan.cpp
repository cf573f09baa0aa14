/*
 * Turns the master library's station scan into rows of the bus window's table. ScanStations builds
 * the scan's options from the station range and from the table's columns other than the ID, then
 * runs the scan. Each finding is converted by ModuleOf as it arrives, stored, and handed to the
 * found hook. ReadBusModule reads the same columns again from a single station through a module
 * client. In every row, values follow kBusColumns order, and each cell holds a value or a failure.
 */
#include "ui/bus_scan.h"

namespace tqm {
namespace {

// The table's values of a finding, in its column order, from the details the scan read.
BusModule ModuleOf(const master::StationFinding& finding) {
  BusModule module;
  module.station = finding.station;
  module.verdict = finding.verdict;
  module.late = finding.late;
  // A station that answered damaged or colliding gets no cells at all.
  if (!module.Found()) return module;
  for (std::string_view id : kBusColumns) {
    BusValue cell;
    for (const master::StationDetail& detail : finding.details) {
      // If several details share an id, the last one wins. A column with no matching detail keeps
      // neither a value nor a failure.
      if (detail.param->id != id) continue;
      if (const auto* value = std::get_if<Value>(&detail.value)) {
        cell.value = *value;
      } else {
        cell.failure = std::get<master::ModuleFailure>(detail.value);
      }
    }
    module.values.push_back(std::move(cell));
  }
  return module;
}

}  // namespace

BusModule ReadBusModule(master::Exchange& exchange, uint8_t station) {
  master::ModuleClient client(exchange, station);
  BusModule module;
  module.station = station;
  for (std::string_view id : kBusColumns) {
    BusValue cell;
    // Each column costs one read on the line, in column order. A failed read goes into that cell,
    // and the loop still reads the remaining columns.
    auto got = client.Read(*FindParameter(id));
    if (auto* failure = std::get_if<master::ModuleFailure>(&got)) {
      cell.failure = std::move(*failure);
    } else {
      cell.value = std::get<Value>(got);
    }
    module.values.push_back(std::move(cell));
  }
  return module;
}

ScanResult ScanStations(master::ILine& line, const master::LinkSettings& link, uint8_t first,
                        uint8_t last, int latency_ms, const std::atomic<bool>& cancelled,
                        const ScanHooks& hooks) {
  master::StationScanOptions options;
  options.latency_ms = latency_ms;
  // The counter is an int, so the loop stops even when last is 255, where a uint8_t would wrap. If
  // first is greater than last, no stations are listed.
  for (int station = first; station <= last; ++station) {
    options.stations.push_back(static_cast<uint8_t>(station));
  }
  // The ID comes with every finding; the other columns are asked for.
  for (std::string_view id : kBusColumns) {
    if (id != "id") options.details.push_back(FindParameter(id));
  }
  master::StationScan scan(line, link, std::move(options));
  ScanResult result;
  const master::StationScanReport report =
      scan.Run(hooks.progress, &cancelled, [&](const master::StationFinding& finding) {
        result.modules.push_back(ModuleOf(finding));
        if (hooks.found) hooks.found(result.modules.back());
      });
  // A port failure outranks a cancel. Modules found before either one are kept in the result.
  if (report.port_failure) {
    result.end = ScanEnd::PortFailed;
    result.port_error = report.port_failure->text;
  } else if (report.cancelled) {
    result.end = ScanEnd::Cancelled;
  }
  return result;
}

}  // namespace tqm
