#pragma once
// The scan of station addresses on a bus, on the master library's exchange framed by reply
// length: one short read per station (the request's and the reply's line time and a
// margin, no retry when nothing answers), one retry where something answered damaged (it is
// there), and a station whose replies are damaged both times marked as probably two modules
// at one address (their replies collide). Each module found is then read as a technician
// wants to see it: sensor type, temperature, module temperature, ID.
//
// Plain C++ on any master::ILine, so tests run it on virtual time; the bus window runs it
// on a worker thread over the window's lent port (ui/bus_session.h). Cancel is asked
// before every exchange, so a cancelled scan ends within one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "master/exchange.h"
#include "master/line.h"
#include "master/module_client.h"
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
  bool doubled = false;          // damaged replies twice: probably two modules at this address
  std::vector<BusValue> values;  // one per kBusColumns entry; empty for a doubled station
};

struct ScanProgress {
  int done = 0;         // stations tried
  int total = 0;        // stations in the range
  uint8_t station = 0;  // the last one tried
  int found = 0;
  master::Micros elapsed = 0;
  master::Micros left = 0;  // estimated from the pace so far
};

enum class ScanEnd : uint8_t { Finished, Cancelled, PortFailed };

struct ScanResult {
  std::vector<BusModule> modules;  // by station
  ScanEnd end = ScanEnd::Finished;
  std::string port_error;  // PortFailed: the line's reason
};

// How long a station gets to answer the scan's read: both frames' line time and a margin
// for the module's turnaround and an adapter's latency (a network port adds its round
// trip). About 40 ms at 9600 baud.
int ProbeTimeoutMs(const master::LinkSettings& link, bool network);
inline constexpr int kProbeMarginMs = 20;

struct ScanHooks {
  std::function<void(const ScanProgress&)> progress;  // after each station
  std::function<void(const BusModule&)> found;        // each module as it is read
};

// Scans stations `first`..`last` (1..247) on `line` at `link`.
ScanResult ScanStations(master::ILine& line, const master::LinkSettings& link, uint8_t first,
                        uint8_t last, const std::atomic<bool>& cancelled,
                        const ScanHooks& hooks = {});

// Reads the table's values of the module at `station` again (the table's refresh).
BusModule ReadBusModule(master::Exchange& exchange, uint8_t station);

}  // namespace tqm
