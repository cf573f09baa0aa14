#include "master/station_scan.h"

#include <algorithm>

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
// The second look at a module that answered late waits this many probes' time, and at least
// an ordinary read's timeout.
constexpr int kLateLookFactor = 4;
// Replies of other stations taken in one read before one counts as damage: a bus where they
// keep coming has a fault of its own.
constexpr int kLateRepliesPerRead = 2;

bool IsFault(const ExchangeResult& result, ExchangeFault fault) {
  const auto* error = std::get_if<ExchangeError>(&result);
  return error && error->fault == fault;
}

bool Contains(const std::vector<uint8_t>& stations, uint8_t station) {
  return std::find(stations.begin(), stations.end(), station) != stations.end();
}

bool Listed(const StationScanReport& report, uint8_t station) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [station](const StationFinding& f) { return f.station == station; });
}

StationScanOptions WithTimeout(StationScanOptions options, const ILine& line,
                               const LinkSettings& settings) {
  if (!options.timeout_ms) {
    options.timeout_ms = FirstByteWaitMs(settings, kRequestSize, options.turnaround_ms,
                                         options.latency_ms, line.IsNetwork());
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
      exchange_(line, settings, {options_.timeout_ms, 0, options_.gap_ms, options_.latency_ms},
                std::move(log)),
      late_timeout_ms_(std::max(
          kLateLookFactor * *options_.timeout_ms,
          DefaultTimeoutMs(settings, kRequestSize, kReadReplySize, line.IsNetwork()))) {}

StationScanReport StationScan::Run(const Progress& progress, const std::atomic<bool>* cancel,
                                   const Found& found) {
  StationScanReport report;
  IClock& clock = exchange_.Clock();
  const Micros started = clock.Now();
  const std::size_t total = options_.stations.size();
  std::vector<uint8_t> walked;
  for (const uint8_t station : options_.stations) {
    if (cancel && cancel->load()) {
      report.cancelled = true;
      break;
    }
    std::vector<HeardLate> late;
    auto finding = Probe(station, TimeoutMs(), report.port_failure, late);
    // The late modules were walked before this station: they are listed before it.
    if (!report.port_failure) LookAgain(late, report, walked, found);
    if (finding) {
      report.findings.push_back(std::move(*finding));
      if (found) found(report.findings.back());
    }
    if (report.port_failure) break;
    walked.push_back(station);
    ++report.walked;
    if (progress) {
      const Micros elapsed = clock.Now() - started;
      const auto done = static_cast<Micros>(report.walked);
      const auto modules = static_cast<std::size_t>(
          std::count_if(report.findings.begin(), report.findings.end(),
                        [](const StationFinding& f) { return f.verdict == StationVerdict::Found; }));
      progress({report.walked, total, station, modules, report.findings.size() - modules, elapsed,
                elapsed * (static_cast<Micros>(total) - done) / done});
    }
  }
  // The last station walked has no next probe to hear it answer late: the line is listened
  // to for the rest of the longer timeout.
  if (!report.cancelled && !report.port_failure && !walked.empty() &&
      !Listed(report, walked.back())) {
    const Exchange::LateReply heard = exchange_.ListenForLateReply(late_timeout_ms_ - TimeoutMs());
    if (heard.error) {
      report.port_failure = LineError{LineFault::Lost, heard.error->text};
    } else if (heard.station != 0) {
      LookAgain({{heard.station, true,
                  "reply from station " + std::to_string(heard.station) +
                      " after its timeout, after the last probe"}},
                report, walked, found);
    }
  }
  return report;
}

ExchangeResult StationScan::Ask(uint8_t station, uint16_t reg, int timeout_ms,
                                std::vector<HeardLate>& late) {
  ExchangeResult result;
  for (int heard = 0;; ++heard) {
    result = exchange_.ReadOnceWithin(station, reg, timeout_ms);
    // A late reply that came between the last timeout and this request.
    if (const uint8_t before = exchange_.ForeignReplyBeforeLast()) {
      late.push_back({before, true,
                      "reply from station " + std::to_string(before) +
                          " after its timeout, before the request to station " +
                          std::to_string(station)});
    }
    // Another station's reply, late or damaged, is no sign of this one: it is asked again.
    const auto* error = std::get_if<ExchangeError>(&result);
    if (!error || error->other_station == 0 || heard == kLateRepliesPerRead) break;
    late.push_back({error->other_station, error->other_sound, error->text});
  }
  return result;
}

std::optional<StationFinding> StationScan::Probe(uint8_t station, int timeout_ms,
                                                 std::optional<LineError>& port_failure,
                                                 std::vector<HeardLate>& late) {
  const Parameter& id = *FindParameter("id");
  ExchangeResult result = Ask(station, id.reg, timeout_ms, late);
  for (int retry = 0; retry < options_.silent_retries && IsFault(result, ExchangeFault::NoAnswer);
       ++retry) {
    result = Ask(station, id.reg, timeout_ms, late);
  }
  std::string damage;
  for (int retry = 0; retry < kDamagedRetries && IsFault(result, ExchangeFault::Corrupt); ++retry) {
    damage = std::get<ExchangeError>(result).text;
    result = Ask(station, id.reg, timeout_ms, late);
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
    found.details.push_back(ReadDetail(station, *param, timeout_ms, late));
  }
  return found;
}

void StationScan::LookAgain(const std::vector<HeardLate>& late, StationScanReport& report,
                            const std::vector<uint8_t>& walked, const Found& found) {
  for (const HeardLate& heard : late) {
    // A station not walked yet is asked in its turn; one outside the walk is not ours to ask.
    if (!Contains(walked, heard.station) || Listed(report, heard.station)) continue;
    std::vector<HeardLate> ignored;  // its own wait is long: nothing else comes late now
    auto finding = Probe(heard.station, late_timeout_ms_, report.port_failure, ignored);
    if (report.port_failure) return;
    if (!finding && !heard.sound) continue;  // no sign of it but a damaged frame: not listed
    if (!finding) {
      finding = StationFinding{heard.station, StationVerdict::Damaged,
                               "a late reply, then no answer within " +
                                   std::to_string(late_timeout_ms_) + " ms: " + heard.text,
                               {}};
    }
    finding->late = true;
    report.findings.push_back(std::move(*finding));
    if (found) found(report.findings.back());
  }
}

StationDetail StationScan::ReadDetail(uint8_t station, const Parameter& param, int timeout_ms,
                                      std::vector<HeardLate>& late) {
  std::variant<Value, ModuleFailure> value;
  for (int attempt = 0; attempt < kDetailAttempts; ++attempt) {
    value = ValueOf(param, Ask(station, param.reg, timeout_ms, late));
    const auto* failure = std::get_if<ModuleFailure>(&value);
    if (!failure ||
        (failure->fault != ModuleFault::NoAnswer && failure->fault != ModuleFault::Corrupt)) {
      break;
    }
  }
  return {&param, std::move(value)};
}

}  // namespace tqm::master
