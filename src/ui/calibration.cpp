/*
 * Calibrates one module's sensor offset against a reference temperature. Measure checks its
 * inputs, then a BusSession worker reads the module's ID, its current offset and N temperatures,
 * and posts stage Measured with an OffsetProposal. Write, which needs a Measured stage without a
 * refusal, writes the proposed offset, reads N temperatures again, posts stage Written and appends
 * a CSV row to the log. The worker never changes state_ itself: every change comes in a task
 * posted to the user-interface thread, and each raises Changed. Begin's finished callback puts
 * back the earlier stage when the work ended without a result.
 */
#include "ui/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "master/module_client.h"
#include "protocol/number_text.h"
#include "ui/bus_texts.h"
#include "ui/reply_display.h"
#include "ui/time_text.h"

namespace tqm {
namespace {

const Parameter& Offset() {
  return *FindParameter("sensor-calibration");
}
const Parameter& Temperature() {
  return *FindParameter("temperature");
}

// Tenths as the window writes them, with the unit.
std::string Degrees(double tenths, char sep, int decimals = 1) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, tenths / 10.0);
  std::string out(text);
  // The separator is swapped in after formatting, so log rows and refusals can pass '.' while
  // notices pass the window's separator. For example, 235 tenths with ',' gives "23,5".
  if (sep != '.') std::replace(out.begin(), out.end(), '.', sep);
  return out;
}

std::optional<int32_t> ReadTenths(std::string_view text, char sep, int32_t low, int32_t high) {
  // Rounding to one decimal yields whole tenths: "23.5" becomes 235. A failed read or a number
  // outside low..high gives nullopt.
  const auto read = ReadRoundedNumber(text, sep, 1);
  const auto* tenths = std::get_if<int64_t>(&read);
  if (!tenths || *tenths < low || *tenths > high) return std::nullopt;
  return static_cast<int32_t>(*tenths);
}

// What a failed read or write says: the fault in a few words and the detail.
std::string Failed(std::string_view pattern, const master::ModuleFailure& failure,
                   const ITranslator& texts) {
  return WithArgs(texts.translate(kBusContext, pattern),
                  {FaultText(failure.fault, texts), failure.text});
}

constexpr std::string_view kReadFailedText = TQM_TEXT("Bus", "读取失败：%1（%2）");
constexpr std::string_view kWriteFailedText = TQM_TEXT("Bus", "写入失败：%1（%2）");

// N reads of the temperature; the readings, or the failure of the first read that failed.
std::variant<std::vector<int32_t>, master::ModuleFailure> ReadTemperatures(
    master::ModuleClient& client, int samples, BusSession::Work& work,
    const std::function<void(int)>& each) {
  std::vector<int32_t> tenths;
  for (int i = 0; i < samples; ++i) {
    // Cancel is checked before each read. It is reported as a Port failure with the text
    // "cancelled", and callers tell it apart by checking work.cancelled.
    if (work.cancelled) {
      return master::ModuleFailure{master::ModuleFault::Port, "cancelled"};
    }
    auto got = client.Read(Temperature());
    if (auto* failure = std::get_if<master::ModuleFailure>(&got)) return std::move(*failure);
    tenths.push_back(std::get<TenthsValue>(std::get<Value>(got)).tenths);
    // each is told the count of successful reads, from 1 up to samples.
    each(i + 1);
  }
  return tenths;
}

}  // namespace

Readings Summarise(std::span<const int32_t> tenths) {
  Readings r;
  r.count = static_cast<int>(tenths.size());
  // Empty input returns with count 0 before any division by the count.
  if (tenths.empty()) return r;
  double sum = 0;
  for (int32_t t : tenths) sum += t;
  r.mean = sum / r.count;
  // Readings 230, 232 and 229 give a mean of 230.33 and a spread of 3 tenths.
  const auto [low, high] = std::minmax_element(tenths.begin(), tenths.end());
  r.spread = *high - *low;
  return r;
}

OffsetProposal ProposeOffset(int32_t reference, const Readings& readings, int32_t old_offset,
                             int32_t spread_bound, const ITranslator& texts) {
  OffsetProposal p;
  p.old_offset = old_offset;
  // The correction is rounded to whole tenths, with halves rounded away from zero. Reference 250
  // and mean 247.6 give a correction of 2, so an old offset of 10 becomes 12.
  const long correction = std::lround(reference - readings.mean);
  // The sum is clamped to the int16 range before the range check, so a sum that overflows is
  // reported as its clamped value.
  p.new_offset = static_cast<int32_t>(std::clamp<long>(old_offset + correction,
                                                       std::numeric_limits<int16_t>::min(),
                                                       std::numeric_limits<int16_t>::max()));
  // Spread is checked first, and a too-wide spread refuses without the range check. Both refusals
  // keep new_offset and format with '.' whatever the window uses.
  if (readings.spread > spread_bound) {
    p.refusal = WithArgs(
        texts.translate(
            kBusContext,
            TQM_TEXT("Bus", "读数波动 %1 °C，超过上限 %2 °C：请等传感器温度稳定后重新测量。")),
        {Degrees(readings.spread, '.'), Degrees(spread_bound, '.')});
    return p;
  }
  const Parameter& offset = Offset();
  if (p.new_offset < offset.min || p.new_offset > offset.max) {
    p.refusal = WithArgs(
        texts.translate(
            kBusContext,
            TQM_TEXT("Bus",
                     "新的校准值 %1 °C 超出范围（%2～%3 °C）：请检查参考温度、传感器和接线。")),
        {Degrees(p.new_offset, '.'), Degrees(offset.min, '.'), Degrees(offset.max, '.')});
  }
  return p;
}

std::string CalibrationCsvHeader() {
  return "time,station,id,reference_C,mean_before_C,mean_after_C,offset_old_C,offset_new_C\r\n";
}

CalibrationRun::CalibrationRun(frmMain& window, BusSession& session, IWallClock& clock)
    : window_(window), session_(session), clock_(clock) {}

CalibrationRun::~CalibrationRun() {
  // Abandon drops the finished callback, which captures this, so it cannot run after destruction.
  if (working_) session_.Abandon();
}

std::string CalibrationRun::Translated(std::string_view text) const {
  return window_.Tr(kBusContext, text);
}

void CalibrationRun::SetNotice(std::string text) {
  notice_ = std::move(text);
  Changed.Raise();
}

void CalibrationRun::Cancel() {
  if (working_) session_.Cancel();
}

std::optional<std::string> CalibrationRun::Begin(BusSession::Job job, CalibrationStage stage) {
  const CalibrationStage was = state_.stage;
  // was is taken before the stage changes. finished runs after every posted task, so a stage still
  // at Measuring or Writing means no result arrived. A new measurement started from Written falls
  // back to Idle.
  auto refusal = session_.Start(std::move(job), [this, was] {
    working_ = false;
    // Work that ended without its result (a cancel, a closed port) leaves the stage before.
    if (state_.stage == CalibrationStage::Measuring || state_.stage == CalibrationStage::Writing) {
      state_.stage = was == CalibrationStage::Written ? CalibrationStage::Idle : was;
    }
    Changed.Raise();
  });
  // A refused start leaves state_ untouched.
  if (refusal) return refusal;
  // finished runs from PumpNow on this same thread, so it cannot run before these assignments.
  working_ = true;
  state_.stage = stage;
  state_.read = 0;
  return std::nullopt;
}

std::optional<std::string> CalibrationRun::Measure(std::string_view reference, int samples,
                                                   std::string_view spread_bound) {
  const char sep = window_.DecimalSeparator();
  // The reference must fit the int16 range in tenths, the same range the offset is clamped to.
  const auto ref = ReadTenths(reference, sep, std::numeric_limits<int16_t>::min(),
                              std::numeric_limits<int16_t>::max());
  if (!ref) return Translated(TQM_TEXT("Bus", "参考温度不是有效的数字（°C，可带一位小数）。"));
  if (samples < kCalibrationMinSamples || samples > kCalibrationMaxSamples) {
    return Translated(TQM_TEXT("Bus", "读数次数应为 2～100。"));
  }
  const auto bound = ReadTenths(spread_bound, sep, 0, kCalibrationMaxSpreadTenths);
  if (!bound) return Translated(TQM_TEXT("Bus", "波动上限应为 0.0～10.0 °C 的数字。"));
  const auto station = window_.ChosenStation();
  // Station 0 is refused because a write to station 0 reaches every module on the line.
  if (!station || *station == 0) {
    return Translated(TQM_TEXT(
        "Bus",
        "请在“站地址”中填入要校准的模块的站地址（1～247）：站地址 0 会写入线上的每个模块。"));
  }
  CalibrationState next;
  next.station = *station;
  next.reference = *ref;
  next.samples = samples;
  next.spread_bound = *bound;
  auto refusal = Begin(
      [this, next](BusSession::Work& work) {
        master::Exchange exchange(work.line, work.link, master::ExchangeOptions{});
        master::ModuleClient client(exchange, next.station);
        const ITranslator& texts = window_.Texts();
        std::optional<uint32_t> id;
        // A failed ID read is not fatal. The ID stays empty, and its CSV column is left blank.
        if (auto got = client.Read(*FindParameter("id")); std::holds_alternative<Value>(got)) {
          id = std::get<UnsignedValue>(std::get<Value>(got)).value;
        }
        auto offset = client.Read(Offset());
        // Without the current offset nothing can be proposed, so the work ends with a notice, and
        // Begin's callback puts back the earlier stage.
        if (auto* failure = std::get_if<master::ModuleFailure>(&offset)) {
          work.Post([this, text = Failed(kReadFailedText, *failure, texts)] { SetNotice(text); });
          return;
        }
        const int32_t old_offset = std::get<TenthsValue>(std::get<Value>(offset)).tenths;
        // Progress is posted, so state_.read only changes on the user-interface thread.
        auto read = ReadTemperatures(client, next.samples, work, [this, &work](int n) {
          work.Post([this, n] {
            state_.read = n;
            Changed.Raise();
          });
        });
        if (auto* failure = std::get_if<master::ModuleFailure>(&read)) {
          // A cancel posts no notice, and the stage reverts through Begin's callback.
          if (work.cancelled) return;
          work.Post([this, text = Failed(kReadFailedText, *failure, texts)] { SetNotice(text); });
          return;
        }
        const Readings before = Summarise(std::get<std::vector<int32_t>>(read));
        const OffsetProposal proposal =
            ProposeOffset(next.reference, before, old_offset, next.spread_bound, texts);
        work.Post([this, next, id, before, proposal] {
          // state_ is rebuilt from next, which drops any earlier measurement's results.
          state_ = next;
          state_.stage = CalibrationStage::Measured;
          state_.id = id;
          state_.before = before;
          state_.read = before.count;
          state_.proposal = proposal;
          state_.measured_at = clock_.Now();
          const char sep = window_.DecimalSeparator();
          // A refused proposal still reaches Measured, and Write then returns that refusal.
          if (proposal.refusal) {
            SetNotice(*proposal.refusal);
            return;
          }
          SetNotice(
              WithArgs(Translated(TQM_TEXT("Bus", "平均 %1 °C，波动 %2 °C；校准值将从 %3 °C 改为 %4 °C。")),
                       {Degrees(before.mean, sep, 2), Degrees(before.spread, sep),
                        Degrees(proposal.old_offset, sep), Degrees(proposal.new_offset, sep)}));
        });
      },
      CalibrationStage::Measuring);
  if (refusal) return refusal;
  state_.station = next.station;
  state_.samples = next.samples;
  SetNotice(Translated(TQM_TEXT("Bus", "正在读取温度 …")));
  return std::nullopt;
}

std::optional<std::string> CalibrationRun::Write() {
  if (state_.stage != CalibrationStage::Measured) return Translated(TQM_TEXT("Bus", "请先测量。"));
  if (state_.proposal.refusal) return *state_.proposal.refusal;
  // The worker uses this copy, so changes to state_ during the work do not affect what is written.
  const CalibrationState measured = state_;
  auto refusal = Begin(
      [this, measured](BusSession::Work& work) {
        master::Exchange exchange(work.line, work.link, master::ExchangeOptions{});
        master::ModuleClient client(exchange, measured.station);
        const ITranslator& texts = window_.Texts();
        // If the write fails, the notice is posted, and Begin's callback returns the stage to
        // Measured.
        auto written = client.Write(Offset(), TenthsValue{measured.proposal.new_offset});
        if (auto* failure = std::get_if<master::ModuleFailure>(&written)) {
          work.Post([this, text = Failed(kWriteFailedText, *failure, texts)] { SetNotice(text); });
          return;
        }
        auto read = ReadTemperatures(client, measured.samples, work, [this, &work](int n) {
          work.Post([this, n] {
            state_.read = n;
            Changed.Raise();
          });
        });
        // The module now holds the new offset, so the stage becomes Written and the row is logged
        // even without readings taken after the write.
        if (auto* failure = std::get_if<master::ModuleFailure>(&read)) {
          // The offset is written; only its check is missing.
          std::string text = Translated(TQM_TEXT("Bus", "校准值已写入，但校准后的读取失败："));
          // After a cancel, only the leading sentence is shown.
          if (!work.cancelled) text += Failed(kReadFailedText, *failure, texts);
          work.Post([this, measured, text] {
            state_ = measured;
            state_.stage = CalibrationStage::Written;
            SetNotice(text + LogCalibration());
          });
          return;
        }
        const Readings after = Summarise(std::get<std::vector<int32_t>>(read));
        work.Post([this, measured, after] {
          state_ = measured;
          state_.stage = CalibrationStage::Written;
          state_.after = after;
          state_.read = after.count;
          const char sep = window_.DecimalSeparator();
          std::string text = WithArgs(
              Translated(TQM_TEXT("Bus", "已写入校准值 %1 °C；校准后平均 %2 °C，剩余误差 %3 °C。")),
              {Degrees(measured.proposal.new_offset, sep), Degrees(after.mean, sep, 2),
               Degrees(after.mean - measured.reference, sep, 2)});
          SetNotice(text + LogCalibration());
        });
      },
      CalibrationStage::Writing);
  if (refusal) return refusal;
  SetNotice(Translated(TQM_TEXT("Bus", "正在写入校准值 …")));
  return std::nullopt;
}

std::string CalibrationRun::LogCalibration() {
  // Without a log file, the note is appended to the notice instead.
  if (!log_) return "\n" + Translated(TQM_TEXT("Bus", "（没有记录文件，本次校准未记录。）"));
  const CalibrationState& s = state_;
  // Columns follow CalibrationCsvHeader and always use '.'. The time is taken when the row is
  // written, not from measured_at, and mean_after is blank when there are no readings after the
  // write.
  const std::string row = FormatIso8601(clock_.Now()) + "," + std::to_string(s.station) + "," +
                          (s.id ? std::to_string(*s.id) : std::string()) + "," +
                          Degrees(s.reference, '.') + "," + Degrees(s.before.mean, '.', 2) + "," +
                          (s.after.count ? Degrees(s.after.mean, '.', 2) : std::string()) + "," +
                          Degrees(s.proposal.old_offset, '.') + "," +
                          Degrees(s.proposal.new_offset, '.') + "\r\n";
  // After a failed append, log_ is dropped, so later calibrations report that there is no log
  // file.
  if (auto error = log_->Append(row)) {
    const std::string name = log_->Name();
    log_.reset();
    return "\n" + WithArgs(Translated(TQM_TEXT("Bus", "校准记录写入失败（%1）：%2")), {name, *error});
  }
  return {};
}

}  // namespace tqm
