/*
 * Runs profile saving and applying on the window's lent port through a BusSession: Save and Apply
 * check their input, then hand a job to session_.Start, whose worker talks to the modules and
 * hands each result to work.Post. The posted callbacks (Line, Heard, ModuleDone) build the report,
 * the counts and the position next_, and the session's finishing callback clears working_. Apply
 * resets the run state and Run starts at next_, so GoOn after a stop resumes at the first module
 * not yet written.
 */
#include "ui/profile_work.h"

#include "ui/bus_texts.h"
#include "ui/messages.h"
#include "ui/time_text.h"

namespace tqm {
namespace {

using master::SettingOutcome;
using master::SettingStatus;

constexpr std::string_view kNoStationText =
    TQM_TEXT("Bus", "请在“站地址”中填入模块的站地址（1～247）：站地址 0 会写入线上的每个模块。");

const Parameter& AddressBaud() {
  return *FindParameter("address-baud");
}

}  // namespace

ProfileWork::ProfileWork(frmMain& window, BusSession& session, IWallClock& clock)
    : window_(window), session_(session), clock_(clock) {}

// The jobs' callbacks capture this, so a job still running is abandoned through the session before
// the object goes.
ProfileWork::~ProfileWork() {
  if (working_) session_.Abandon();
}

std::string ProfileWork::Translated(std::string_view text) const {
  return window_.Tr(kBusContext, text);
}

// Each report line ends in a newline, and Changed lets the view redraw after every line.
void ProfileWork::Line(std::string text) {
  report_ += text + "\n";
  Changed.Raise();
}

std::optional<std::string> ProfileWork::Save(std::function<void(const std::string&)> done) {
  // Only one job at a time: while a save or apply runs, a new one is refused with the port-lent
  // text.
  if (working_) return window_.Tr(kMessagesContext, kPortLentText);
  report_.clear();
  const auto station = window_.ChosenStation();
  if (!station) {
    return Translated(TQM_TEXT("Bus", "请在“站地址”中填入模块的站地址（0～247）。"));
  }
  const cComm* comm = window_.oComm();
  // The port name only goes into the profile header; with no comm object it stays empty.
  const std::string port = comm ? "COM" + std::to_string(comm->Port()) : std::string();
  auto refusal = session_.Start(
      [this, station = *station, port, done](BusSession::Work& work) {
        master::Exchange exchange(work.line, work.link, master::ExchangeOptions{});
        master::ModuleClient client(exchange, station);
        auto values = master::ReadProfileValues(client);
        if (auto* failure = std::get_if<master::ModuleFailure>(&values)) {
          work.Post([this, failure = *failure] {
            Line(WithArgs(Translated(TQM_TEXT("Bus", "读取配置失败：%1（%2），未保存。")),
                          {FaultText(failure.fault, window_.Texts()), failure.text}));
          });
          return;
        }
        const master::ProfileHeader header{FormatIso8601(clock_.Now()), port,
                                           master::Describe(work.link), station};
        const std::string text =
            master::ProfileText(header, std::get<master::ProfileValues>(values)) + "\n";
        work.Post([this, text, done] {
          Line(Translated(TQM_TEXT("Bus", "已读取配置。")));
          done(text);
        });
      },
      [this] {
        // The session's finishing callback clears working_, so the next Save or Apply can start.
        working_ = false;
        Changed.Raise();
      });
  // When the session refuses to start, its reason is returned and working_ stays false.
  if (refusal) return refusal;
  working_ = true;
  Line(WithArgs(Translated(TQM_TEXT("Bus", "正在读取站 %1 的配置 …")), {std::to_string(*station)}));
  return std::nullopt;
}

std::optional<std::string> ProfileWork::Apply(std::string_view text,
                                              std::vector<uint8_t> stations) {
  if (working_) return window_.Tr(kMessagesContext, kPortLentText);
  report_.clear();
  master::ParsedProfile parsed = master::ParseProfile(text);
  if (const auto* refusal = std::get_if<master::ProfileRefusal>(&parsed)) {
    return WithArgs(Translated(TQM_TEXT("Bus", "配置文件有误：%1")), {refusal->text});
  }
  if (stations.empty()) {
    const auto station = window_.ChosenStation();
    // Save accepts station 0, but Apply refuses it: a write to address 0 would reach every module
    // on the line.
    if (!station || *station == 0) return Translated(kNoStationText);
    stations.push_back(*station);
  }
  // Profile and stations are stored only after both checks pass; next_, stopped_ and counts_
  // restart so the summary counts this run alone.
  profile_ = std::move(std::get<master::Profile>(parsed));
  stations_ = std::move(stations);
  next_ = 0;
  stopped_ = false;
  counts_ = {};
  // A refused start empties stations_, so CanGoOn stays false and ModulesTotal reads 0.
  if (auto refusal = Run()) {
    stations_.clear();
    return refusal;
  }
  // The skipped read-only parameters are named once, joined by "、", after the run has started.
  if (!profile_.skipped.empty()) {
    std::string names;
    for (const std::string& id : profile_.skipped) {
      names += (names.empty() ? "" : "、") + ParameterCaption(id, window_.Texts());
    }
    Line(WithArgs(Translated(TQM_TEXT("Bus", "只读项不写入：%1")), {names}));
  }
  return std::nullopt;
}

std::optional<std::string> ProfileWork::GoOn() {
  if (!CanGoOn()) return Translated(TQM_TEXT("Bus", "没有未写入的模块。"));
  stopped_ = false;
  return Run();
}

void ProfileWork::Cancel() {
  if (working_) session_.Cancel();
}

std::optional<std::string> ProfileWork::Run() {
  // The job gets copies of the stations from next_ on and of the settings, so it never reads
  // members the posted callbacks change; with stations {5, 6, 7} and next_ 2, it writes only
  // station 7.
  const std::vector<uint8_t> stations(stations_.begin() + static_cast<std::ptrdiff_t>(next_),
                                      stations_.end());
  const std::vector<master::ProfileSetting> settings = profile_.settings;
  auto refusal = session_.Start(
      [this, stations, settings](BusSession::Work& work) {
        master::Exchange exchange(work.line, work.link, master::ExchangeOptions{});
        for (uint8_t station : stations) {
          // Cancellation is checked before each module; the module being written finishes through
          // ApplyProfile's own cancel check.
          if (work.cancelled) {
            work.Post([this] { Line(Translated(TQM_TEXT("Bus", "已取消：其余模块未写入。"))); });
            return;
          }
          // Each module is reached at the bus's settings, whatever the last one moved to.
          if (!(exchange.Settings() == work.link)) {
            if (auto error = exchange.Reconfigure(work.link)) {
              work.Post([this, error = *error] { Line(error.text); });
              return;
            }
          }
          master::ModuleClient client(exchange, station);
          std::vector<master::ProfileSetting> own = settings;
          for (master::ProfileSetting& s : own) {
            if (s.param != &AddressBaud()) continue;
            // The module keeps its own station address; the profile's rate applies.
            auto now = client.Read(AddressBaud());
            if (const auto* value = std::get_if<Value>(&now)) {
              std::get<AddressBaudValue>(s.value).address =
                  std::get<AddressBaudValue>(*value).address;
            }
          }
          work.Post([this, station] {
            Line(WithArgs(Translated(TQM_TEXT("Bus", "站 %1：")), {std::to_string(station)}));
          });
          // Every setting's outcome is posted to Heard as it comes, and the cancel predicate lets
          // ApplyProfile stop between settings.
          const master::ApplyOutcome outcome = master::ApplyProfile(
              client, own,
              [this, &work, station](const SettingOutcome& s) {
                work.Post([this, station, s] { Heard(station, s); });
              },
              [&work] { return work.cancelled.load(); });
          // The exchange's settings after the module are passed on, so ModuleDone can tell when
          // the module now talks at other settings than the bus.
          work.Post([this, station, outcome, after = exchange.Settings(), link = work.link] {
            ModuleDone(station, outcome, after, link);
          });
          // A module that stopped answering or a cancel ends the job; the remaining stations stay
          // unwritten.
          if (outcome.stopped || outcome.cancelled) return;
        }
      },
      [this] {
        working_ = false;
        // Every module done gives the summary line; otherwise (stopped or cancelled) only Changed
        // is raised so the view can offer Continue.
        if (next_ >= stations_.size()) {
          Line(
              WithArgs(Translated(TQM_TEXT("Bus", "完成：%1 个模块，修改 %2 项，未变 %3 项，失败 %4 项。")),
                       {std::to_string(stations_.size()), std::to_string(counts_.changed),
                        std::to_string(counts_.unchanged), std::to_string(counts_.failed)}));
        } else {
          Changed.Raise();
        }
      });
  if (refusal) return refusal;
  working_ = true;
  Changed.Raise();
  return std::nullopt;
}

// The counts add up over the whole run, including GoOn's part, since only Apply resets them.
void ProfileWork::Heard(uint8_t, const SettingOutcome& s) {
  const char sep = window_.DecimalSeparator();
  const std::string name = ParameterCaption(s.param->id, window_.Texts());
  const std::string wanted = ValueText(*s.param, s.wanted, sep);
  switch (s.status) {
    case SettingStatus::Changed:
      ++counts_.changed;
      Line("  " + WithArgs(Translated(TQM_TEXT("Bus", "%1：%2 → %3（已写入，读回一致）")),
                           {name, ValueText(*s.param, *s.before, sep), wanted}));
      break;
    case SettingStatus::Unchanged:
      ++counts_.unchanged;
      Line("  " + WithArgs(Translated(TQM_TEXT("Bus", "%1：%2（未变）")), {name, wanted}));
      break;
    case SettingStatus::Failed:
      ++counts_.failed;
      Line("  " + WithArgs(Translated(TQM_TEXT("Bus", "%1：失败：%2（%3）")),
                           {name, FaultText(s.failure->fault, window_.Texts()), s.failure->text}));
      break;
  }
}

void ProfileWork::ModuleDone(uint8_t station, const master::ApplyOutcome& outcome,
                             const master::LinkSettings& link_after,
                             const master::LinkSettings& port_link) {
  // A cancelled module returns before next_ moves and leaves stopped_ false, so CanGoOn stays
  // false.
  if (outcome.cancelled) {
    Line(Translated(TQM_TEXT("Bus", "已取消：其余模块未写入。")));
    return;
  }
  // next_ also moves past a module that stopped answering, so GoOn resumes after it: with stations
  // {5, 6, 7} and station 6 stopping, next_ becomes 2 and one module is left.
  ++next_;
  if (!(link_after == port_link)) {
    Line("  " + WithArgs(Translated(TQM_TEXT("Bus", "此模块现在以 %1 通信；主窗口的串口仍为 %2。")),
                         {master::Describe(link_after), master::Describe(port_link)}));
  }
  if (outcome.stopped) {
    stopped_ = true;
    const std::size_t left = stations_.size() - next_;
    Line(left > 0
             ? WithArgs(
                   Translated(TQM_TEXT(
                       "Bus",
                       "站 %1 没有正常应答，已停止：其余 %2 个模块未写入。点“继续”写入其余模块。")),
                   {std::to_string(station), std::to_string(left)})
             : WithArgs(Translated(TQM_TEXT("Bus", "站 %1 没有正常应答，已停止。")),
                        {std::to_string(station)}));
  }
}

}  // namespace tqm
