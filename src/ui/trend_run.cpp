#include "ui/trend_run.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ui/reply_display.h"
#include "ui/trend_texts.h"

namespace tqm {
namespace {

// How often a run looks again whether the bus window has given the port back.
constexpr int32_t kLentRecheckMs = 100;

std::string_view ReadButton(TrendQuantity quantity) {
  return quantity == TrendQuantity::LiveTemperature ? "Command8" : "Command11";
}

std::string Seconds(int32_t ms) {
  return FormatTenths((ms + 99) / 100, '.');
}

}  // namespace

TrendRun::TrendRun(frmMain& window, ITimer& timer, ITickCounter& ticks, IWallClock& clock)
    : window_(window), timer_(timer), ticks_(ticks), clock_(clock) {
  timer_.SetEnabled(false);
  connections_.emplace_back(timer_.Tick, [this] { Step(); });
  connections_.emplace_back(window_.RequestSent, [this](const ByteArray& frame, uint64_t seq) {
    OnRequestSent(frame, seq);
  });
  connections_.emplace_back(window_.ReplyTaken, [this](const ByteArray& bytes, uint64_t seq) {
    OnReplyTaken(bytes, seq);
  });
  connections_.emplace_back(window_.PortClosed, [this] { OnPortClosed(); });
  // Also after a pause, while the run's last read still waits for its answer.
  window_.SetLineBusyCheck([this] { return (running_ || own_seq_ != 0) && LineBusy(); });
}

TrendRun::~TrendRun() {
  timer_.SetEnabled(false);
  window_.SetLineBusyCheck({});
  // Clicks held for this run's read are the user's: they still go out.
  if (window_.oComm() && window_.oComm()->PortOpen()) {
    while (window_.SendHeldCommand()) {
    }
  }
  window_.DropHeldCommands();
}

int32_t TrendRun::OpenBaud() const {
  return tqm::OpenBaud(std::as_const(window_).oComm());
}

int32_t TrendRun::MinimumIntervalMs() const {
  return ExchangeTimeMs(OpenBaud());
}

bool TrendRun::LineBusy() const {
  return line_seq_ != 0 && ElapsedMs(ticks_.GetTickCount(), line_since_) <
                               static_cast<uint32_t>(AnswerDeadlineMs(OpenBaud()));
}

std::string_view TrendRun::ParameterId() const {
  return quantity_ == TrendQuantity::LiveTemperature ? "temperature" : "module-temperature";
}

std::optional<std::string> TrendRun::Start() {
  if (running_) return std::nullopt;
  if (!window_.oComm() || !window_.oComm()->PortOpen()) return window_.Tr("Trend", kTrendPortNotOpenText);
  const int32_t minimum = MinimumIntervalMs();
  if (interval_ms_ < minimum) {
    return WithArgs(window_.Tr("Trend", kTrendIntervalTooShortText), {Seconds(minimum)});
  }
  running_ = true;
  notice_.clear();
  // A resumed run keeps its pace: the next read is due an interval after the last.
  Arm(1);
  Changed.Raise();
  return std::nullopt;
}

void TrendRun::Pause() {
  if (!running_) return;
  running_ = false;
  // A read on the line still gets its answer (or its time) and its row; then nothing more.
  if (own_seq_ == 0) timer_.SetEnabled(false);
  if (own_seq_ == 0 && window_.oComm() && window_.oComm()->PortOpen()) {
    while (window_.SendHeldCommand()) {
    }
  }
  Changed.Raise();
}

void TrendRun::Clear() {
  series_.Clear();
  stats_ = {};
  counters_ = {};
  notice_.clear();
  alarm_.clear();
  Changed.Raise();
}

std::optional<std::string> TrendRun::SetQuantity(TrendQuantity quantity) {
  if (quantity == quantity_) return std::nullopt;
  if (running_ || own_seq_ != 0 || log_) return window_.Tr("Trend", kTrendQuantityLockedText);
  quantity_ = quantity;
  Clear();
  return std::nullopt;
}

std::optional<std::string> TrendRun::StartLog(std::unique_ptr<ILogFile> file) {
  if (!file) return window_.Tr("Trend", kTrendLogNotOpenedText);
  if (auto error = file->Append(CsvHeader(ParameterId()))) {
    return window_.Tr("Trend", kTrendLogNotOpenedText) + file->Name() + "：" + *error;
  }
  log_ = std::move(file);
  Changed.Raise();
  return std::nullopt;
}

void TrendRun::StopLog() {
  if (!log_) return;
  log_.reset();
  Changed.Raise();
}

void TrendRun::Arm(int64_t ms) {
  timer_.SetEnabled(false);
  timer_.SetInterval(static_cast<int32_t>(std::clamp<int64_t>(ms, 1, INT32_MAX)));
  timer_.SetEnabled(true);
}

void TrendRun::OnRequestSent(const ByteArray& frame, uint64_t seq) {
  line_seq_ = seq;
  line_since_ = ticks_.GetTickCount();
  if (sending_own_) {
    own_seq_ = seq;
    own_station_ = frame.empty() ? 0 : frame[0];
    return;
  }
  // A user's request: the next read waits for its answer.
  if (running_) Arm(AnswerDeadlineMs(OpenBaud()));
}

void TrendRun::OnReplyTaken(const ByteArray& bytes, uint64_t seq) {
  // A reply to an older request than the last one sent answers nothing that is waiting.
  if (seq != line_seq_) return;
  line_seq_ = 0;
  if (seq == own_seq_) {
    const Parameter* param = FindParameter(ParameterId());
    TrendSample sample = ClassifyReply(bytes, own_station_, *param);
    Resolve(std::move(sample));
  }
  // The next step runs from the timer, after the window has finished with this reply.
  if (running_ || window_.HasHeldCommand()) Arm(1);
}

void TrendRun::OnPortClosed() {
  line_seq_ = 0;
  const bool lost = window_.oComm() && window_.oComm()->Layer().Lost(window_.oComm()->Port());
  // The read on the line gets its row: the log holds every request that went out.
  if (own_seq_ != 0) {
    TrendSample sample;
    sample.station = own_station_;
    sample.status = TrendStatus::NoAnswer;
    Resolve(std::move(sample));
  }
  window_.DropHeldCommands();
  timer_.SetEnabled(false);
  if (!running_ && !log_) return;
  running_ = false;
  std::string notice = window_.Tr("Trend", lost ? kTrendPortLostText : kTrendPortClosedText);
  if (log_) {
    notice += window_.Tr("Trend", kTrendLogClosedText) + log_->Name();
    log_.reset();
  }
  SetNotice(std::move(notice));
}

void TrendRun::Step() {
  timer_.SetEnabled(false);
  const uint32_t now = ticks_.GetTickCount();
  const int32_t deadline = AnswerDeadlineMs(OpenBaud());
  if (line_seq_ != 0) {
    const uint32_t waited = ElapsedMs(now, line_since_);
    if (waited < static_cast<uint32_t>(deadline)) {
      Arm(deadline - static_cast<int64_t>(waited));
      return;
    }
    // Its time is up: a late reply will no longer be taken for its answer.
    const bool own = line_seq_ == own_seq_;
    line_seq_ = 0;
    if (own) {
      TrendSample sample;
      sample.station = own_station_;
      sample.status = TrendStatus::NoAnswer;
      Resolve(std::move(sample));
    }
  }
  // The bus window's work has the line: nothing goes out until it is back.
  if (window_.PortLent()) {
    Arm(kLentRecheckMs);
    return;
  }
  // The user's clicks first.
  if (window_.SendHeldCommand()) {
    Arm(deadline);
    return;
  }
  if (!running_) return;
  if (last_read_tick_) {
    const uint32_t since = ElapsedMs(now, *last_read_tick_);
    if (since < static_cast<uint32_t>(interval_ms_)) {
      Arm(interval_ms_ - static_cast<int64_t>(since));
      return;
    }
  }
  SendRead();
}

void TrendRun::SendRead() {
  const CommandRow* row = FindCommand(ReadButton(quantity_));
  const WallTime when = clock_.Now();
  sending_own_ = true;
  const uint64_t before = window_.RequestsSent();
  const std::optional<Refusal> refusal = window_.SendScheduledRead(*row);
  sending_own_ = false;
  if (refusal) {
    running_ = false;
    SetNotice(window_.Tr("Trend", kTrendRefusedText) + refusal->message);
    return;
  }
  if (window_.RequestsSent() == before) {
    // Not written: the port closed under the run.
    running_ = false;
    SetNotice(window_.Tr("Trend", kTrendPortNotOpenText));
    return;
  }
  own_time_ = when;
  last_read_tick_ = ticks_.GetTickCount();
  ++counters_.requests;
  Arm(AnswerDeadlineMs(OpenBaud()));
  Changed.Raise();
}

void TrendRun::Resolve(TrendSample sample) {
  own_seq_ = 0;
  sample.time = own_time_;
  sample.station = own_station_;
  switch (sample.status) {
    case TrendStatus::Ok:
    case TrendStatus::SensorError:
      ++counters_.answers;
      counters_.misses_in_row = 0;
      if (sample.status == TrendStatus::SensorError) ++counters_.sensor_errors;
      break;
    case TrendStatus::Exception:
      ++counters_.exceptions;
      counters_.misses_in_row = 0;
      break;
    case TrendStatus::NoAnswer:
      ++counters_.no_answer;
      ++counters_.misses_in_row;
      break;
    case TrendStatus::Corrupt:
      ++counters_.corrupt;
      ++counters_.misses_in_row;
      break;
  }
  std::optional<double> value;
  if (sample.tenths) {
    value = *sample.tenths / 10.0;
    stats_.Add(*value);
  }
  series_.Add(sample.time.utc_ms, value);
  if (counters_.misses_in_row >= kTrendMissAlarm) {
    alarm_ = WithArgs(window_.Tr("Trend", kTrendMissesText),
                      {std::to_string(counters_.misses_in_row)});
  } else {
    alarm_.clear();
  }
  WriteLog(sample);
  Changed.Raise();
}

void TrendRun::WriteLog(const TrendSample& sample) {
  if (!log_) return;
  if (auto error = log_->Append(CsvRow(sample))) {
    const std::string name = log_->Name();
    log_.reset();
    notice_ = window_.Tr("Trend", kTrendLogFailedText) + name + "：" + *error;
  }
}

void TrendRun::SetNotice(std::string text) {
  notice_ = std::move(text);
  Changed.Raise();
}

}  // namespace tqm
