/*
 * Drives one line through Step. While the line is closed, Step refuses every queued request and
 * retries the opener on a doubling backoff. Once open, the line is wrapped in a GatheringLine and
 * an Exchange, and Step alternates between the poll plan's due reads and queued requests. Every
 * exchange goes through Account, which books its time toward the load figure and sets ready_at_,
 * the end of the idle gap Step waits before sending anything. A port fault in any exchange calls
 * Lost, which closes the line, reports its modules offline and schedules the reopen.
 */
#include "gateway/line_poller.h"

#include <algorithm>
#include <cstdio>

#include "gateway/gathering_line.h"
#include "master/line_timing.h"
#include "protocol/mbap.h"

namespace tqm::gateway {
namespace {

// Modules and their intervals keep config order, so a ReadStep's module and param indexes point
// straight back into config_.modules and their read lists, as RunRead uses them.
std::vector<PlanModule> PlanOf(const LineConfig& config) {
  std::vector<PlanModule> modules;
  for (const ModuleConfig& m : config.modules) {
    PlanModule planned{m.station, {}};
    for (const PolledParameter& polled : m.read) planned.intervals.push_back(polled.interval_us);
    modules.push_back(std::move(planned));
  }
  return modules;
}

std::size_t ReadsPerRound(const LineConfig& config) {
  std::size_t reads = 0;
  for (const ModuleConfig& m : config.modules) reads += m.read.size();
  // Clamped to 1 so the threshold in Step is never 0. A threshold of 0 would let every queued
  // request go ahead of due reads.
  return std::max<std::size_t>(reads, 1);
}

std::string RegisterText(uint16_t reg) {
  // Eight chars hold "0x", four hex digits and the terminator, which is enough for any uint16_t.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", reg);
  return text;
}

// "register 0x0004 = 0x000F (sensor-calibration 1.5 °C)" for the log of a shared-line write.
std::string WriteText(const SharedRequest& request) {
  std::string text = "station " + std::to_string(request.station) + " register " +
                     RegisterText(request.reg) + " = " + RegisterText(request.value);
  if (const Parameter* param = FindParameterByRegister(request.reg)) {
    // The word is decoded only to show it. If decoding fails, the parameter's id is still logged,
    // without a value.
    const DecodeResult value = DecodeWord(*param, request.value);
    text += " (" + std::string(param->id);
    if (const auto* v = std::get_if<Value>(&value)) text += " " + FormatValue(*param, *v);
    text += ")";
  }
  return text;
}

}  // namespace

// The plan and the first load span both start at construction time on the line's clock.
LinePoller::LinePoller(LineConfig config, LineOpener opener, master::IClock& clock,
                       RequestQueue& queue, IGatewayEvents& events, ILog& log, WallClock wall)
    : config_(std::move(config)),
      opener_(std::move(opener)),
      clock_(clock),
      queue_(queue),
      events_(events),
      log_(log),
      wall_(std::move(wall)),
      plan_(PlanOf(config_), clock.Now()),
      reads_per_round_(ReadsPerRound(config_)),
      load_from_(clock.Now()) {}

LinePoller::~LinePoller() {
  Close();
}

std::optional<Micros> LinePoller::Step() {
  const Micros now = clock_.Now();
  if (!IsOpen()) {
    // Nothing queued waits for a line that is not there.
    while (auto request = queue_.Pop()) {
      Refuse(*request, "line " + config_.name + " is not open: " + down_reason_);
    }
    // Until the backoff ends, Step returns the reopen time as its wait. A request arriving
    // meanwhile ends that wait and is refused on the next Step.
    if (now < reopen_at_) return reopen_at_;
    // Open returns nothing either way. A failed open has set reopen_at_, which the next Step waits
    // for.
    Open(now);
    return std::nullopt;
  }
  // Account sets ready_at_ after each exchange; nothing goes out before it, queued requests
  // included.
  if (now < ready_at_) return ready_at_;
  // Due reads go first, so each module keeps its interval within the exchange under way
  // however many requests wait; a request goes as soon as no read is due, and at the latest
  // after one round of the line's reads, so a line polled at its capacity still serves it.
  if (reads_passed_ >= reads_per_round_ && RunQueued()) return std::nullopt;
  const PlanStep step = plan_.Next(now);
  if (const auto* wait = std::get_if<WaitStep>(&step)) {
    // With no read due, a waiting request goes at once. Only an empty queue makes Step return the
    // plan's next due time.
    if (RunQueued()) return std::nullopt;
    return wait->until;
  }
  // Only reads that pass a waiting request count. Example: with reads_per_round_ 4, at most 4 due
  // reads run before the check above sends the request.
  if (!queue_.Empty()) ++reads_passed_;
  RunRead(std::get<ReadStep>(step));
  return std::nullopt;
}

bool LinePoller::RunQueued() {
  auto request = queue_.Pop();
  if (!request) return false;
  // Exactly one alternative of the variant matches, so one Run method runs per call.
  if (auto* set = std::get_if<SetRequest>(&*request)) RunSet(*set);
  if (auto* raw = std::get_if<RawRequest>(&*request)) RunRaw(*raw);
  if (auto* get = std::get_if<GetRequest>(&*request)) RunGet(*get);
  if (auto* reg = std::get_if<RegisterRequest>(&*request)) RunRegister(*reg);
  // Resetting the count lets the next waiting request again be passed by up to one round of due
  // reads.
  reads_passed_ = 0;
  return true;
}

void LinePoller::Open(Micros now) {
  master::OpenResult opened = opener_(config_.port, config_.link);
  if (auto* error = std::get_if<master::LineError>(&opened)) {
    // A repeat of the same error text is neither logged nor reported again, so a device that stays
    // away does not repeat itself every backoff; a new reason is reported.
    if (error->text != down_reason_) {
      log_.Warning(config_.name + ": cannot open " + config_.port + ": " + error->text +
                   "; trying again");
      events_.OnLineState(config_.name, false, error->text);
      for (const AvailabilityChange& change : plan_.LineLost()) {
        events_.OnAvailability(config_.name, config_.modules[change.module].station, false);
      }
    }
    down_reason_ = error->text;
    reopen_at_ = now + backoff_;
    // Worked backoff: attempts wait 250 ms, 500 ms, 1 s, 2 s and 4 s, then 5 s every time after. A
    // successful open resets it to 250 ms.
    backoff_ = std::min(backoff_ * 2, kLastReopenUs);
    return;
  }
  // The GatheringLine gets the same link and gap as the Exchange built on it.
  line_ = std::make_unique<GatheringLine>(std::move(std::get<std::unique_ptr<master::ILine>>(opened)),
                                         config_.link, config_.gap_ms);
  exchange_ = std::make_unique<master::Exchange>(
      *line_, config_.link, master::ExchangeOptions{config_.timeout_ms, 0, config_.gap_ms});
  log_.Notice(config_.name + ": " + config_.port + " open at " + master::Describe(config_.link) +
              ", " + std::to_string(config_.modules.size()) + " module(s) to poll");
  events_.OnLineState(config_.name, true, {});
  down_reason_.clear();
  backoff_ = kFirstReopenUs;
  // LineBack takes the clock's time after the open, which may itself have taken time, rather than
  // the now passed in.
  plan_.LineBack(clock_.Now());
}

void LinePoller::Close() {
  // The exchange was built on *line_, so it is destroyed before the line.
  exchange_.reset();
  line_.reset();
}

void LinePoller::Lost(const std::string& why) {
  // Closing first makes IsOpen false, so the next Step refuses queued work and waits for
  // reopen_at_.
  Close();
  log_.Warning(config_.name + ": " + config_.port + " went away: " + why + "; reopening");
  down_reason_ = why;
  events_.OnLineState(config_.name, false, why);
  for (const AvailabilityChange& change : plan_.LineLost()) {
    events_.OnAvailability(config_.name, config_.modules[change.module].station, false);
  }
  // Same doubling backoff as a failed open. After a successful open the first reopen comes 250 ms
  // later.
  reopen_at_ = clock_.Now() + backoff_;
  backoff_ = std::min(backoff_ * 2, kLastReopenUs);
}

void LinePoller::Account(Micros start, std::optional<master::ModuleFault> fault) {
  const Micros now = clock_.Now();
  Micros end = now;
  // The line's idle time before a request (its silence between frames, or the longer gap
  // configured) is waited here rather than inside the next exchange, so that a request
  // that comes meanwhile ends the wait. After a reply it counts from the reply's end, which
  // the line may know to have been before it was read (and the round trip ends there too);
  // after a silence or a damaged reply, from now, as a late answer may still be on the wire.
  if (exchange_) {
    // The exchange tells the time on its line's clock, which need not be this one.
    const Micros quiet_from = now + (exchange_->QuietFrom() - exchange_->Clock().Now());
    // Only silence, a damaged reply and a port fault count as unanswered; every other fault is
    // booked as answered.
    const bool answered = !fault || (*fault != master::ModuleFault::NoAnswer &&
                                     *fault != master::ModuleFault::Corrupt &&
                                     *fault != master::ModuleFault::Port);
    if (answered) {
      ready_at_ = quiet_from;
      // The round trip ends where the idle gap began. Example: quiet_from 10 000 and gap 3 000
      // give end 7 000, which is then kept between start and now.
      end = std::clamp(ready_at_ - exchange_->Gap(), start, now);
    } else {
      // Unanswered: the full gap counts from now, at the least.
      ready_at_ = std::max(quiet_from, now + exchange_->Gap());
    }
  } else {
    ready_at_ = now;
  }
  busy_ += end - start;
  events_.OnRequest(config_.name, fault ? ResultName(*fault) : "ok", end - start);
  // Load is reported once a span reaches kLoadSpanUs, then the span restarts at end. Example: 1.5
  // s busy over 5 s reports 0.3, kept within 0 to 1.
  if (end - load_from_ >= kLoadSpanUs) {
    events_.OnLineLoad(config_.name,
                       std::clamp(static_cast<double>(busy_) / static_cast<double>(end - load_from_),
                                  0.0, 1.0));
    load_from_ = end;
    busy_ = 0;
  }
}

std::optional<Reading> LinePoller::ReadOnce(uint8_t station, const Parameter& param) {
  const Micros start = clock_.Now();
  const master::ExchangeResult result = exchange_->Read(station, param.reg);
  auto got = master::ValueOf(param, result);

  Reading reading;
  reading.line = config_.name;
  reading.station = station;
  reading.param = &param;
  // The reading's time comes from the wall clock, for publishing; start and Account use the line's
  // clock.
  reading.time = wall_();
  if (auto* value = std::get_if<Value>(&got)) {
    reading.value = *value;
    // A decoded value means the exchange gave a Reply, so the raw word is taken from it.
    reading.word = std::get<master::Reply>(result).word;
    Account(start, std::nullopt);
    return reading;
  }
  const auto& failure = std::get<master::ModuleFailure>(got);
  Account(start, failure.fault);
  const auto status = StatusOf(failure.fault);
  // No status means the port itself failed: the line is lost and no reading is made.
  if (!status) {
    Lost(failure.text);
    return std::nullopt;
  }
  reading.status = *status;
  reading.exception_code = failure.exception_code;
  reading.detail = failure.text;
  log_.Debug(config_.name + ": station " + std::to_string(station) + " " + failure.text);
  return reading;
}

void LinePoller::RunRead(const ReadStep& step) {
  const ModuleConfig& module = config_.modules[step.module];
  const Availability before = plan_.AvailabilityOf(step.module);
  const std::optional<Reading> read = ReadOnce(module.station, *module.read[step.param].param);
  // No reading means the port failed and Lost already closed the line, so the plan is not told of
  // this step.
  if (!read) return;
  const Reading& reading = *read;
  const ReadOutcome outcome =
      reading.status == ReadingStatus::NoAnswer ? ReadOutcome::NoAnswer : ReadOutcome::Answered;
  const auto change = plan_.Done(step, outcome, clock_.Now());
  // Coming online is announced before the reading and going offline after it, so a module is
  // available before its first value is published.
  if (change && change->now == Availability::Online) {
    events_.OnAvailability(config_.name, module.station, true);
  }
  // An offline module's silent probe is no news; its first answer is.
  if (!(outcome == ReadOutcome::NoAnswer && before == Availability::Offline)) {
    events_.OnReading(reading);
  }
  if (change && change->now == Availability::Offline) {
    log_.Warning(config_.name + ": station " + std::to_string(module.station) + " is offline (" +
                 std::to_string(kMissedCyclesOffline) + " cycles without an answer)");
    events_.OnAvailability(config_.name, module.station, false);
  } else if (change && before == Availability::Offline) {
    log_.Notice(config_.name + ": station " + std::to_string(module.station) + " answers again");
  }
}

void LinePoller::RunGet(GetRequest& get) {
  GetOutcome outcome;
  outcome.sent = true;
  outcome.reading = ReadOnce(get.station, *get.param);
  if (outcome.reading) {
    // Published where the parameter's readings always go; the poll plan's own reads go on
    // as planned.
    events_.OnReading(*outcome.reading);
  } else {
    // No reading means the port failed, so down_reason_ holds the reason Lost set.
    outcome.reason = down_reason_;
  }
  // One read answers every joined get; an empty callback is skipped.
  for (const GetDone& done : get.waiting) {
    if (done) done(outcome);
  }
}

void LinePoller::RunSet(SetRequest& set) {
  const Parameter& param = *set.param;
  const std::string what = config_.name + ": write station " + std::to_string(set.station) + " " +
                           std::string(param.id) + " = " + FormatValue(param, set.value) +
                           " from " + set.origin;
  master::ModuleClient client(*exchange_, set.station);
  const Micros start = clock_.Now();
  auto done = client.Write(param, set.value);
  SetOutcome outcome;
  outcome.sent = true;
  if (auto* failure = std::get_if<master::ModuleFailure>(&done)) {
    // A BadValue failure counts as not sent; any other failure, or a success, went out on the
    // line.
    outcome.sent = failure->fault != master::ModuleFault::BadValue;
    outcome.failure = *failure;
    Account(start, failure->fault);
  } else {
    outcome.read_back = std::get<master::WriteOutcome>(done).read_back;
    Account(start, std::nullopt);
  }
  const bool port_lost = outcome.failure && outcome.failure->fault == master::ModuleFault::Port;
  // The module may now sit at another station or line settings (ModuleClient followed it to
  // read the value back); the line's other modules did not move, and the configuration
  // still names the old ones.
  std::optional<master::LineError> follow_error;
  if (!port_lost &&
      (client.Station() != set.station || !(exchange_->Settings() == config_.link))) {
    outcome.note = "the module now answers at station " + std::to_string(client.Station()) +
                   ", " + master::Describe(exchange_->Settings()) +
                   "; this line still polls station " + std::to_string(set.station) + " at " +
                   master::Describe(config_.link) +
                   ": change the configuration and reload it";
    // Returning the exchange to the configured settings keeps the line's other modules polled. If
    // that fails, the line is lost after the log below.
    follow_error = exchange_->Reconfigure(config_.link);
  }
  std::string result = outcome.failure ? "failed: " + outcome.failure->text : std::string("ok");
  if (outcome.read_back) result += ", read back " + FormatValue(param, *outcome.read_back);
  if (!outcome.note.empty()) result += "; " + outcome.note;
  // The outcome is logged before Lost adds its own warning, and done is called last, once the
  // line's state is settled.
  log_.Notice(what + ": " + result);
  if (port_lost) Lost(outcome.failure->text);
  if (follow_error) Lost(follow_error->text);
  if (set.done) set.done(outcome);
}

master::ExchangeResult LinePoller::RunShared(const SharedRequest& r, const std::string& client) {
  const bool write = r.function == Function::WriteRegister;
  const Micros start = clock_.Now();
  const master::ExchangeResult result =
      write ? exchange_->Write(r.station, r.reg, r.value) : exchange_->Read(r.station, r.reg);
  const auto* error = std::get_if<master::ExchangeError>(&result);
  // The exchange's fault is mapped to a ModuleFault for Account. Reads are not logged; writes
  // always are, failed or not.
  Account(start, error ? std::optional(master::FaultOf(error->fault)) : std::nullopt);
  if (write) {
    log_.Notice(config_.name + ": write from " + client + ": " + WriteText(r) + ": " +
                (error ? error->text : std::string("ok")));
  }
  // Only a port fault loses the line; the result still goes back to the caller.
  if (error && error->fault == master::ExchangeFault::Port) Lost(error->text);
  return result;
}

void LinePoller::RunRaw(RawRequest& raw) {
  const SharedRequest& r = raw.request;
  const master::ExchangeResult result = RunShared(r, "the shared line's client " + raw.origin);
  std::optional<ByteArray> reply;
  if (const auto* ok = std::get_if<master::Reply>(&result)) {
    reply = ok->frame;
  } else if (const auto& error = std::get<master::ExchangeError>(result);
             error.fault == master::ExchangeFault::Exception) {
    // A module exception is passed on as an exception frame for the same station and function.
    // Silence, damage or a port fault give the client no frame.
    reply = ExceptionFrame(r.station, static_cast<uint8_t>(r.function), error.exception_code);
  }
  if (raw.done) raw.done(reply);
}

void LinePoller::RunRegister(RegisterRequest& work) {
  const master::ExchangeResult result =
      RunShared(work.request, "the Modbus TCP client " + work.origin);
  RegisterOutcome outcome;
  if (const auto* ok = std::get_if<master::Reply>(&result)) {
    outcome.word = ok->word;
  } else {
    const auto& error = std::get<master::ExchangeError>(result);
    // Faults map as a Modbus gateway answers: kGatewayPathUnavailable for a failed port, and
    // kGatewayTargetFailed for a silent module or a damaged reply.
    switch (error.fault) {
      case master::ExchangeFault::Exception:
        outcome.exception = error.exception_code;
        break;
      case master::ExchangeFault::Port:
        outcome.exception = kGatewayPathUnavailable;
        break;
      case master::ExchangeFault::NoAnswer:
      case master::ExchangeFault::Corrupt:
        outcome.exception = kGatewayTargetFailed;
        break;
    }
  }
  if (work.done) work.done(outcome);
}

}  // namespace tqm::gateway
