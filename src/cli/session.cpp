/*
 * Wraps port opening and module traffic for the commands. OpenPort resolves a name, opens the line
 * and maps refusals to exit codes. PortSession builds an Exchange and a ModuleClient on that line.
 * Its Close keeps the station and link settings they ended with, so the next Open starts from
 * them. FrameLogger gives each exchange a callback that writes timestamped hex lines under a
 * mutex, and IsoTimestamp writes local time with its UTC offset.
 */
#include "cli/session.h"

#include <ctime>

#include "master/open_line.h"
#include "platform/english_texts.h"
#include "protocol/codec.h"

namespace tqm::cli {

namespace {

// Minutes east of UTC: local time less UTC, from the two calendars (strftime's "%z" is a
// zone's name, not its offset, in Windows' C library).
int OffsetMinutes(const std::tm& local, const std::tm& utc) {
  int days = local.tm_yday - utc.tm_yday;
  // Across a year change yday jumps (0 against 364), so the year's direction is used instead.
  // Example: local 01:30 on yday 0, UTC 23:30 on yday 364 gives days 1, then (24+1-23)*60 = 120.
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return (days * 24 + local.tm_hour - utc.tm_hour) * 60 + local.tm_min - utc.tm_min;
}

}  // namespace

std::string IsoTimestamp(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  // The milliseconds within the second, which to_time_t drops.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()) % 1000;
  std::tm local{};
  std::tm utc{};
  ::localtime_r(&seconds, &local);
  ::gmtime_r(&seconds, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const int offset = OffsetMinutes(local, utc);
  // Sign and magnitude are written apart, so -90 minutes prints as "-01:30", not "-1:-30".
  const int magnitude = offset < 0 ? -offset : offset;
  char text[80];  // room for what the compiler cannot rule out
  std::snprintf(text, sizeof text, "%s.%03d%c%02d:%02d", date, static_cast<int>(ms.count()),
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

FrameLog FrameLogger::For(const std::string& label) {
  // A disabled logger hands out a default FrameLog and builds no lines.
  if (!enabled_) return {};
  // The callback captures this, so the logger must outlive every exchange given the callback.
  return [this, label](Direction direction, std::span<const uint8_t> bytes) {
    const std::string time = IsoTimestamp(std::chrono::system_clock::now()) + " " + label;
    const std::string line =
        direction == Direction::Dropped
            ? time + " dropped " + GetHEXString(bytes) + " (" + std::to_string(bytes.size()) +
                  (bytes.size() == 1 ? " stray byte" : " stray bytes") + ", not part of a reply)\n"
            : time + (direction == Direction::Sent ? " -> " : " <- ") + GetHEXString(bytes) + "\n";
    // The line is built before the lock and written in one flushed piece, so lines from different
    // threads never interleave.
    const std::lock_guard lock(mutex_);
    sink_ << line << std::flush;
  };
}

std::variant<OpenedPort, Failure> OpenPort(const std::string& name, const LinkSettings& line,
                                           const Options& options) {
  const auto resolved = ResolvePort(name);
  if (const auto* refusal = std::get_if<PortRefusal>(&resolved)) {
    // Usage maps to ExitCode::Usage; NotFound maps to PortUnavailable.
    return Failure{
        refusal->problem == PortProblem::Usage ? ExitCode::Usage : ExitCode::PortUnavailable,
        refusal->text};
  }
  const PortTarget& target = std::get<PortTarget>(resolved);
  master::OpenResult opened =
      master::OpenLine(target.device, line, EnglishTexts(), {options.rs485, "--rs485"});
  if (auto* error = std::get_if<master::LineError>(&opened)) {
    std::string text = error->text;
    // "COM16: /dev/pts/3: ..." where the number stands for a device of another name.
    if (target.number != 0 && target.label != target.device) {
      text = "COM" + std::to_string(target.number) + ": " + text;
    }
    return Failure{ExitCode::PortUnavailable, text};
  }
  return OpenedPort{target, std::move(std::get<std::unique_ptr<ILine>>(opened))};
}

ExchangeOptions ExchangeOptionsOf(const Options& options, int retries) {
  // Retries from the command line override the command's own default.
  return {options.timeout_ms, options.retries.value_or(retries), options.gap_ms};
}

// label_ starts as the name given until Open replaces it with the resolved label; the station
// defaults to 1.
PortSession::PortSession(std::string name, const Options& options, FrameLogger& logger, int retries)
    : name_(std::move(name)),
      label_(name_),
      line_(options.line),
      station_(options.station.value_or(1)),
      options_(options),
      exchange_options_(ExchangeOptionsOf(options, retries)),
      logger_(logger) {}

std::optional<Failure> PortSession::Open() {
  // Closing first saves the station and rate the previous module ended at, so the reopen uses
  // them.
  Close();
  auto opened = OpenPort(name_, line_, options_);
  if (auto* failure = std::get_if<Failure>(&opened)) return *failure;
  auto& port = std::get<OpenedPort>(opened);
  label_ = port.target.label;
  port_ = std::move(port.line);
  // The exchange refers to *port_ and the module to *exchange_, so they are built in this order.
  exchange_ = std::make_unique<Exchange>(*port_, line_, exchange_options_, logger_.For(label_));
  module_ = std::make_unique<ModuleClient>(*exchange_, station_,
                                           options_.settle_ms.value_or(master::kLinkChangeProbeMs));
  return std::nullopt;
}

void PortSession::Close() {
  if (module_) {
    // A write may have moved the module to another station or rate; a reopen follows it.
    station_ = module_->Station();
    line_ = exchange_->Settings();
  }
  // Torn down in reverse order of building, since each one refers to the one before it.
  module_.reset();
  exchange_.reset();
  port_.reset();
}

std::variant<Value, Failure> PortSession::Read(const Parameter& param) {
  // Read and Write need a successful Open first; module_ is dereferenced unchecked.
  auto got = module_->Read(param);
  if (auto* failure = std::get_if<master::ModuleFailure>(&got)) return FailureOf(*failure);
  return std::get<Value>(std::move(got));
}

std::variant<WriteOutcome, Failure> PortSession::Write(const Parameter& param, const Value& value) {
  auto done = module_->Write(param, value);
  if (auto* failure = std::get_if<master::ModuleFailure>(&done)) return FailureOf(*failure);
  return std::get<WriteOutcome>(std::move(done));
}

std::variant<std::vector<const Parameter*>, Failure> ReadableParameters(
    const std::vector<std::string>& names) {
  std::vector<const Parameter*> params;
  for (const std::string& name : names) {
    const Parameter* param = FindParameter(name);
    // The first bad name stops the check; valid names keep their command-line order.
    if (!param) {
      return Failure{ExitCode::Usage,
                     "unknown parameter \"" + name + "\" (tqm26-cli --help lists them)"};
    }
    if (!param->readable) {
      return Failure{ExitCode::Usage, name + " cannot be read (it is a command)"};
    }
    params.push_back(param);
  }
  return params;
}

std::string PortName(const Options& options) {
  // The default "1" is resolved by ResolvePort as COM1 through the port numbering.
  return options.ports.empty() ? std::string("1") : options.ports.front();
}

}  // namespace tqm::cli
