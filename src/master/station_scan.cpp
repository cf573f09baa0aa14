#include "master/station_scan.h"

#include "master/line_timing.h"

namespace tqm::master {
namespace {

constexpr std::size_t kRequestSize = 8;
constexpr std::size_t kReadReplySize = 7;
// Further probes of a station whose answer came damaged: once more tells a module on a
// noisy line (it answers cleanly now) from a collision (it comes damaged again).
constexpr int kDamagedRetries = 1;
// Attempts at each detail of a module found: it answered a moment ago, so one silence or
// one damaged reply is the line's, not the module's.
constexpr int kDetailAttempts = 2;

bool IsFault(const ExchangeResult& result, ExchangeFault fault) {
  const auto* error = std::get_if<ExchangeError>(&result);
  return error && error->fault == fault;
}

StationScanOptions WithTimeout(StationScanOptions options, const ILine& line,
                               const LinkSettings& settings) {
  if (!options.timeout_ms) {
    options.timeout_ms = ScanTimeoutMs(settings, kRequestSize, kReadReplySize, line.IsNetwork());
  }
  return options;
}

}  // namespace

std::vector<const Parameter*> DefaultScanDetails() {
  return {FindParameter("sensor-type"), FindParameter("temperature")};
}

std::string_view VerdictText(StationVerdict verdict) {
  switch (verdict) {
    case StationVerdict::Found:
      return "a module answers";
    case StationVerdict::Damaged:
      return "something answered, damaged, then fell silent";
    case StationVerdict::Colliding:
      return "probably two modules at one address (their replies collide)";
  }
  return "";
}

StationScan::StationScan(ILine& line, const LinkSettings& settings, StationScanOptions options,
                         FrameLog log)
    : options_(WithTimeout(std::move(options), line, settings)),
      exchange_(line, settings, {options_.timeout_ms, 0, options_.gap_ms}, std::move(log)) {}

StationScanReport StationScan::Run(const Progress& progress, const std::atomic<bool>* cancel,
                                   const Found& found) {
  StationScanReport report;
  IClock& clock = exchange_.Clock();
  const Micros started = clock.Now();
  const std::size_t total = options_.stations.size();
  for (const uint8_t station : options_.stations) {
    if (cancel && cancel->load()) {
      report.cancelled = true;
      break;
    }
    if (auto finding = Probe(station, report.port_failure)) {
      report.findings.push_back(std::move(*finding));
      if (found) found(report.findings.back());
    }
    if (report.port_failure) break;
    ++report.walked;
    if (progress) {
      const Micros elapsed = clock.Now() - started;
      const auto done = static_cast<Micros>(report.walked);
      progress({report.walked, total, station, report.findings.size(), elapsed,
                elapsed * (static_cast<Micros>(total) - done) / done});
    }
  }
  return report;
}

std::optional<StationFinding> StationScan::Probe(uint8_t station,
                                                 std::optional<LineError>& port_failure) {
  const Parameter& id = *FindParameter("id");
  ExchangeResult result = exchange_.ReadOnce(station, id.reg);
  for (int retry = 0; retry < options_.silent_retries && IsFault(result, ExchangeFault::NoAnswer);
       ++retry) {
    result = exchange_.ReadOnce(station, id.reg);
  }
  std::string damage;
  for (int retry = 0; retry < kDamagedRetries && IsFault(result, ExchangeFault::Corrupt); ++retry) {
    damage = std::get<ExchangeError>(result).text;
    result = exchange_.ReadOnce(station, id.reg);
  }
  if (const auto* error = std::get_if<ExchangeError>(&result)) {
    switch (error->fault) {
      case ExchangeFault::Port:
        port_failure = LineError{LineFault::Lost, error->text};
        return std::nullopt;
      case ExchangeFault::NoAnswer:
        if (damage.empty()) return std::nullopt;
        return StationFinding{station, StationVerdict::Damaged, damage, {}};
      case ExchangeFault::Corrupt:
        return StationFinding{station, StationVerdict::Colliding, error->text, {}};
      case ExchangeFault::Exception:
        break;  // a module is there and refuses the ID: it is found all the same
    }
  }
  StationFinding found{station, StationVerdict::Found, {}, {{&id, ValueOf(id, result)}}};
  for (const Parameter* param : options_.details) {
    found.details.push_back(ReadDetail(station, *param));
  }
  return found;
}

StationDetail StationScan::ReadDetail(uint8_t station, const Parameter& param) {
  std::variant<Value, ModuleFailure> value;
  for (int attempt = 0; attempt < kDetailAttempts; ++attempt) {
    value = ValueOf(param, exchange_.ReadOnce(station, param.reg));
    const auto* failure = std::get_if<ModuleFailure>(&value);
    if (!failure ||
        (failure->fault != ModuleFault::NoAnswer && failure->fault != ModuleFault::Corrupt)) {
      break;
    }
  }
  return {&param, std::move(value)};
}

}  // namespace tqm::master
