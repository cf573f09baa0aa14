// scan: which ports have an answering module, and at which rate (with --stations, which
// stations answer on one port: cmd_stations.cpp). Ports are walked in parallel, each port
// trying its rates in turn; a port that cannot be opened drops out at once.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/commands.h"
#include "cli/session.h"

namespace tqm::cli {
namespace {

// The ports a scan walks when none are given: the window's search range.
constexpr int kFirstScanPort = 1;
constexpr int kLastScanPort = 16;
// The factory rate first: most modules that answer at all answer there.
constexpr int32_t kFirstRate = 9600;

struct Found {
  std::string port;
  int32_t baud = 0;
  uint8_t station = 0;
};

struct PortWalk {
  std::string name;
  std::vector<Found> found = {};
  std::optional<Failure> open_failure = std::nullopt;
  ExitCode worst_reply = ExitCode::Done;  // corrupt replies or exceptions seen
};

// The rates to try: the module's list from the parameter table, 9600 first, then the
// others fastest first (a silent rate costs less time the faster it is).
std::vector<int32_t> ScanRates(const Options& options) {
  if (options.baud_given) return {options.line.baud};
  std::vector<int32_t> rates;
  for (const Entry& entry : FindParameter("baud")->entries) {
    rates.push_back(BaudOfPosition(static_cast<uint8_t>(entry.code)));
  }
  std::sort(rates.begin(), rates.end(), [](int32_t a, int32_t b) {
    return (a == kFirstRate) != (b == kFirstRate) ? a == kFirstRate : a > b;
  });
  return rates;
}

// One probe: a read of the station address and rate, which also names the answering
// station when asked at station 0.
std::optional<Found> Probe(Exchange& exchange, uint8_t station, const std::string& label,
                           ExitCode& worst) {
  const Parameter& param = *FindParameter("address-baud");
  const ExchangeResult result = exchange.Read(station, param.reg);
  if (const auto* error = std::get_if<ExchangeError>(&result)) {
    if (error->fault != ExchangeFault::NoAnswer && worst == ExitCode::Done) {
      worst = CodeOf(error->fault);
    }
    return std::nullopt;
  }
  return Found{label, exchange.Settings().baud, std::get<Reply>(result).station};
}

void WalkRates(PortWalk& walk, const Options& options, FrameLogger& logger) {
  const auto rates = ScanRates(options);
  LinkSettings line = options.line;
  line.baud = rates.front();
  auto opened = OpenPort(walk.name, line, options);
  if (auto* failure = std::get_if<Failure>(&opened)) {
    walk.open_failure = *failure;
    return;
  }
  auto& port = std::get<OpenedPort>(opened);
  Exchange exchange(*port.line, line, ExchangeOptionsOf(options, 0), logger.For(port.target.label));
  for (const int32_t rate : rates) {
    line.baud = rate;
    if (auto error = exchange.Reconfigure(line)) {
      walk.open_failure = Failure{ExitCode::PortUnavailable, error->text};
      return;
    }
    if (auto found =
            Probe(exchange, options.station.value_or(0), port.target.label, walk.worst_reply)) {
      walk.found.push_back(*found);
      return;
    }
  }
}

}  // namespace

ExitCode RunScan(const Options& options, Streams io) {
  if (options.stations) return RunStationScan(options, io);
  std::vector<PortWalk> walks;
  if (options.ports.empty()) {
    for (int n = kFirstScanPort; n <= kLastScanPort; ++n)
      walks.push_back(PortWalk{.name = std::to_string(n)});
  } else {
    for (const std::string& name : options.ports) walks.push_back(PortWalk{.name = name});
  }
  FrameLogger logger(io.err, options.verbose);
  std::vector<std::thread> threads;
  for (PortWalk& walk : walks) {
    threads.emplace_back([&walk, &options, &logger] { WalkRates(walk, options, logger); });
  }
  for (std::thread& t : threads) t.join();

  std::vector<Found> found;
  ExitCode worst = ExitCode::Done;
  bool any_opened = false;
  nlohmann::ordered_json unavailable = nlohmann::ordered_json::object();
  for (const PortWalk& walk : walks) {
    found.insert(found.end(), walk.found.begin(), walk.found.end());
    if (walk.worst_reply != ExitCode::Done && worst == ExitCode::Done) worst = walk.worst_reply;
    if (!walk.open_failure) {
      any_opened = true;
      continue;
    }
    unavailable[walk.name] = walk.open_failure->text;
    // Ports the user named are worth a word; absent ones of the default range are not.
    if (!options.ports.empty() && !options.json) {
      io.err << "tqm26-cli: " << walk.open_failure->text << "\n";
    }
  }
  if (options.json) {
    nlohmann::ordered_json modules = nlohmann::ordered_json::array();
    for (const Found& f : found) {
      modules.push_back(
          {{"port", f.port},
           {"baud", f.baud},
           {"line", Describe(LinkSettings{f.baud, options.line.parity, options.line.stop})},
           {"station", f.station}});
    }
    io.out << nlohmann::ordered_json{{"modules", modules}, {"unavailable", unavailable}}.dump(2)
           << "\n";
  } else {
    for (const Found& f : found) {
      io.out << f.port << "  "
             << Describe(LinkSettings{f.baud, options.line.parity, options.line.stop})
             << "  station " << int{f.station} << "\n";
    }
  }
  if (!found.empty()) return ExitCode::Done;
  if (!any_opened) {
    if (!options.json && options.ports.empty()) {
      io.err << "tqm26-cli: none of COM1-16 can be opened\n";
    }
    return ExitCode::PortUnavailable;
  }
  if (!options.json) {
    io.err << "tqm26-cli: no module answers"
           << (worst == ExitCode::Corrupt
                   ? " clearly: replies came damaged (several modules on one line answer "
                     "station 0 together; walk their stations with --port P --stations 1-247)"
                   : "")
           << "\n";
  }
  return worst != ExitCode::Done ? worst : ExitCode::NoAnswer;
}

}  // namespace tqm::cli
