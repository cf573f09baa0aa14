#pragma once
// The bus window's scan of station addresses: the master library's station scan
// (master/station_scan.h: the hardware ID asked once with a short timeout, one retry where
// something answered damaged, a station whose replies keep colliding taken for two modules
// at one address), with the values the window's table shows read from every module found:
// sensor type, temperature, module temperature, ID.
//
// Plain C++ on any master::ILine, so tests run it on virtual time; the bus window runs it
// on a worker thread over the window's lent port (ui/bus_session.h). Cancel is asked
// before every station, so a cancelled scan ends within one exchange and its details.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "master/exchange.h"
#include "master/line.h"
#include "master/module_client.h"
#include "master/station_scan.h"
#include "protocol/parameters.h"

namespace tqm {

// The values the bus window's table shows, in its column order.
inline constexpr std::string_view kBusColumns[] = {"sensor-type", "temperature",
                                                   "module-temperature", "id"};

// One column's value of a module: the value, or why it is missing.
struct BusValue {
  std::optional<Value> value;
  std::optional<master::ModuleFailure> failure;
};

struct BusModule {
  uint8_t station = 0;
  // Found; Damaged (an answer came damaged, then silence); Colliding (damaged every time:
  // probably two modules at this address). Only a module found is read and addressed.
  master::StationVerdict verdict = master::StationVerdict::Found;
  std::vector<BusValue> values;  // one per kBusColumns entry; empty unless found
  // It answered later than the scan's probe waits, and was asked again with a longer wait.
  bool late = false;
  bool Found() const { return verdict == master::StationVerdict::Found; }
};

using ScanProgress = master::StationScanProgress;

enum class ScanEnd : uint8_t { Finished, Cancelled, PortFailed };

struct ScanResult {
  std::vector<BusModule> modules;  // by station
  ScanEnd end = ScanEnd::Finished;
  std::string port_error;  // PortFailed: the line's reason
};

struct ScanHooks {
  std::function<void(const ScanProgress&)> progress;  // after each station
  std::function<void(const BusModule&)> found;        // each module as it is read
};

// Scans stations `first`..`last` (1..247) on `line` at `link`, behind an adapter whose
// latency timer is `latency_ms` (0: none), with the scan's own wait for each station
// (master::FirstByteWaitMs, the default turnaround).
ScanResult ScanStations(master::ILine& line, const master::LinkSettings& link, uint8_t first,
                        uint8_t last, int latency_ms, const std::atomic<bool>& cancelled,
                        const ScanHooks& hooks = {});

// Reads the table's values of the module at `station` again (the table's refresh).
BusModule ReadBusModule(master::Exchange& exchange, uint8_t station);

}  // namespace tqm
