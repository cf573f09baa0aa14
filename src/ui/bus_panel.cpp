/*
 * Drives the bus window. StartScan and Refresh hand work to the BusSession, whose results come
 * back through work.Post and land in List, progress_ and the notice, each raising Changed for the
 * view. modules_ stays sorted by station with at most one row for each, and ticked_ chooses among
 * its found rows. The notes table turns each module's verdict and lateness into the table's note,
 * the CSV's note and the closing line's naming.
 */
#include "ui/bus_panel.h"

#include <algorithm>
#include <charconv>

#include "ui/bus_texts.h"
#include "ui/reply_display.h"

namespace tqm {
namespace {

// Spaces on either side are dropped, then all that is left must be a decimal number in 1..247: "
// 12 " gives 12, while "12a", "" or "0" give nothing.
std::optional<uint8_t> ReadStation(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kBusFirstStation || value > kBusLastStation) return std::nullopt;
  return static_cast<uint8_t>(value);
}

// Whole seconds, rounded up: an estimate that says 0 while work remains would mislead.
std::string SecondsUp(master::Micros us) {
  // For example 1,000,001 µs gives (1,000,001 + 999,999) / 1,000,000 = 2.
  return std::to_string((us + 999'999) / 1'000'000);
}

// Rounds to the nearest tenth: 1,250,000 µs gives (1,250,000 + 50,000) / 100,000 = 13 tenths,
// shown as 1.3.
std::string SecondsTenths(master::Micros us) {
  return FormatTenths(static_cast<int32_t>((us + 50'000) / 100'000), '.');
}

// What the table's note and the CSV's note say of a module, by its verdict and whether it
// answered late, and how the closing line names a station that is no module; a module found
// in time has none.
struct ModuleNote {
  master::StationVerdict verdict;
  bool late;
  std::string_view shown;  // the table's, translated
  std::string_view csv;
  std::string_view named;  // the closing line's (%1: the station), translated; none: a module
};
// Looked up by the pair of verdict and lateness; a found module that is late gets a note but no
// closing-line name, and pairs absent here get nothing.
constexpr ModuleNote kModuleNotes[] = {
    {master::StationVerdict::Found, true, kBusLateNote, "late: answers after the scan's wait", {}},
    {master::StationVerdict::Damaged, false, kBusDamagedNote, "damaged answer, then silent",
     kBusStationDamagedText},
    {master::StationVerdict::Damaged, true, kBusLateSilentNote, "late answer, then silent",
     kBusStationLateSilentText},
    {master::StationVerdict::Colliding, false, kBusDoubledNote,
     "collision: probably two modules at this address", kBusStationCollidesText},
    {master::StationVerdict::Colliding, true, kBusDoubledNote,
     "collision: probably two modules at this address", kBusStationCollidesText},
};

const ModuleNote* NoteOf(const BusModule& module) {
  for (const ModuleNote& note : kModuleNotes) {
    if (note.verdict == module.verdict && note.late == module.late) return &note;
  }
  // No entry, as for a module found in time: no note and no name.
  return nullptr;
}

// The CSV's word for a value that is missing.
std::string_view FaultToken(master::ModuleFault fault) {
  using master::ModuleFault;
  switch (fault) {
    case ModuleFault::BadValue:
      return "bad-value";
    case ModuleFault::NoAnswer:
      return "no-answer";
    case ModuleFault::Exception:
      return "exception";
    case ModuleFault::SensorFault:
      return "sensor-error";
    case ModuleFault::Corrupt:
      return "corrupt";
    case ModuleFault::ReadBackDiffers:
      return "read-back-differs";
    case ModuleFault::Port:
      break;
  }
  // Port, and any value outside the cases above, ends here.
  return "port";
}

// A value as the CSV keeps it: numbers with the table's decimals and '.', entries by name,
// the unit in a column of its own.
std::string CsvValue(const Parameter& param, const Value& value) {
  // Tenths are written with '.' whatever separator the window uses; other values go through
  // FormatValue.
  if (const auto* tenths = std::get_if<TenthsValue>(&value)) return TenthsText(tenths->tenths, '.');
  return FormatValue(param, value);
}

}  // namespace

BusPanel::BusPanel(frmMain& window, BusSession& session) : window_(window), session_(session) {}

BusPanel::~BusPanel() {
  // The work's results would come to this panel: it stops with it.
  if (working_) session_.Abandon();
}

std::string BusPanel::Translated(std::string_view text) const {
  return window_.Tr(kBusContext, text);
}

std::optional<std::string> BusPanel::StartScan(std::string_view first, std::string_view last) {
  const auto from = ReadStation(first);
  const auto to = ReadStation(last);
  // An unreadable bound, or a first station above the last, refuses the scan before the session is
  // asked.
  if (!from || !to || *from > *to) return Translated(kBusRangeText);
  auto refusal = session_.Start(
      [this, from = *from, to = *to](BusSession::Work& work) {
        ScanHooks hooks;
        // The hooks run with the work; they never touch the panel themselves but hand copies of
        // the progress and of each module to work.Post.
        hooks.progress = [this, &work](const ScanProgress& p) {
          work.Post([this, p] {
            progress_ = p;
            Changed.Raise();
          });
        };
        hooks.found = [this, &work](const BusModule& m) { work.Post([this, m] { List(m); }); };
        const ScanResult result =
            ScanStations(work.line, work.link, from, to, work.latency_ms, work.cancelled, hooks);
        // The closing line counts the found modules only, adds the named stations when there are
        // any, and for a cancel names the last station the progress reported.
        work.Post([this, end = result.end, error = result.port_error] {
          const std::string found = std::to_string(ModuleCount());
          const std::string named = NamedStations();
          switch (end) {
            case ScanEnd::Finished:
              SetNotice(named.empty()
                            ? WithArgs(Translated(kBusScanDoneText),
                                       {found, SecondsTenths(progress_.elapsed)})
                            : WithArgs(Translated(kBusScanDoneNamedText),
                                       {found, SecondsTenths(progress_.elapsed), named}));
              break;
            case ScanEnd::Cancelled: {
              const std::string at = std::to_string(progress_.station);
              SetNotice(named.empty()
                            ? WithArgs(Translated(kBusScanCancelledText), {at, found})
                            : WithArgs(Translated(kBusScanCancelledNamedText), {at, found, named}));
              break;
            }
            case ScanEnd::PortFailed:
              SetNotice(WithArgs(Translated(kBusScanFailedText), {error}));
              break;
          }
        });
      },
      [this] {
        working_ = false;
        Changed.Raise();
      });
  // The table, ticks and progress are reset only once the session accepts the work, so a refused
  // scan keeps the previous table.
  if (refusal) return refusal;
  modules_.clear();
  ticked_.clear();
  progress_ = {};
  // Inclusive range: scanning 1..247 makes 247 stations.
  progress_.total = *to - *from + 1;
  working_ = true;
  scanning_ = true;
  SetNotice(WithArgs(Translated(kBusScanningText), {std::to_string(*from), std::to_string(*to)}));
  return std::nullopt;
}

std::optional<std::string> BusPanel::Refresh() {
  std::vector<uint8_t> stations;
  // Only found modules are read again; rows of damaged or colliding stations stay as they were.
  for (const BusModule& m : modules_) {
    if (m.Found()) stations.push_back(m.station);
  }
  if (stations.empty()) return Translated(kBusNothingListedText);
  auto refusal = session_.Start(
      [this, stations](BusSession::Work& work) {
        master::Exchange exchange(work.line, work.link, master::ExchangeOptions{});
        bool cancelled = false;
        for (uint8_t station : stations) {
          // Checked before each station, so a cancel lets the exchange under way finish and skips
          // the stations after it.
          if (work.cancelled) {
            cancelled = true;
            break;
          }
          BusModule module = ReadBusModule(exchange, station);
          work.Post([this, module] { List(module); });
        }
        work.Post([this, cancelled] {
          SetNotice(Translated(cancelled ? kBusCancelledText : kBusRefreshedText));
        });
      },
      [this] {
        working_ = false;
        Changed.Raise();
      });
  if (refusal) return refusal;
  working_ = true;
  // A refresh is work but not a scan, so Scanning() stays false while it runs.
  scanning_ = false;
  SetNotice(Translated(kBusRefreshingText));
  return std::nullopt;
}

void BusPanel::Cancel() {
  // Only work this panel started is cancelled; with none running the session is left alone.
  if (working_) session_.Cancel();
}

void BusPanel::List(BusModule module) {
  // modules_ is kept sorted by station; a module for a station already listed replaces that row,
  // so a refresh updates rows in place and no station appears twice.
  const auto at =
      std::lower_bound(modules_.begin(), modules_.end(), module.station,
                       [](const BusModule& m, uint8_t station) { return m.station < station; });
  if (at != modules_.end() && at->station == module.station) {
    *at = std::move(module);
  } else {
    modules_.insert(at, std::move(module));
  }
  Changed.Raise();
}

std::size_t BusPanel::ModuleCount() const {
  return static_cast<std::size_t>(
      std::count_if(modules_.begin(), modules_.end(), [](const BusModule& m) { return m.Found(); }));
}

std::string BusPanel::NamedStations() const {
  std::string named;
  for (const BusModule& m : modules_) {
    const ModuleNote* note = NoteOf(m);
    // Found modules in time have no note and late ones no name, so both are skipped; the rest are
    // joined with the translated separator.
    if (!note || note->named.empty()) continue;
    if (!named.empty()) named += Translated(kBusNamedSeparator);
    named += WithArgs(Translated(note->named), {std::to_string(m.station)});
  }
  return named;
}

std::string BusPanel::Note(const BusModule& module) const {
  const ModuleNote* note = NoteOf(module);
  return note ? Translated(note->shown) : std::string();
}

std::vector<std::string> BusPanel::RowCells(const BusModule& module) const {
  std::vector<std::string> cells{std::to_string(module.station)};
  const ITranslator& texts = window_.Texts();
  for (std::size_t i = 0; i < std::size(kBusColumns); ++i) {
    // A module with fewer values than columns leaves the remaining cells blank.
    if (i >= module.values.size()) {
      cells.emplace_back();
      continue;
    }
    const BusValue& cell = module.values[i];
    const Parameter& param = *FindParameter(kBusColumns[i]);
    // Without a value the cell shows the translated fault of its failure.
    cells.push_back(cell.value ? ValueText(param, *cell.value, window_.DecimalSeparator())
                               : FaultText(cell.failure->fault, texts));
  }
  cells.push_back(Note(module));
  return cells;
}

void BusPanel::SetTicked(uint8_t station, bool on) {
  if (on) {
    ticked_.insert(station);
  } else {
    ticked_.erase(station);
  }
}

std::vector<uint8_t> BusPanel::TickedStations() const {
  std::vector<uint8_t> stations;
  for (const BusModule& m : modules_) {
    // Follows the order of modules_, so stations come sorted; a tick on a station not found is
    // left out.
    if (m.Found() && Ticked(m.station)) stations.push_back(m.station);
  }
  return stations;
}

std::variant<std::vector<uint8_t>, std::string> BusPanel::StationsToApply() const {
  std::vector<uint8_t> stations = TickedStations();
  if (stations.empty()) return Translated(kBusNothingTickedText);
  return stations;
}

void BusPanel::Pick(uint8_t station) {
  window_.ChooseStation(station);
}

std::string BusPanel::CsvText() const {
  std::string csv = "station";
  for (std::string_view id : kBusColumns) {
    std::string column(id);
    // Column names take '_' for '-': an id "a-b" heads "a_b" and, if its parameter has a unit,
    // also "a_b_unit".
    std::replace(column.begin(), column.end(), '-', '_');
    csv += "," + column;
    if (!FindParameter(id)->unit.empty()) csv += "," + column + "_unit";
  }
  csv += ",note\r\n";
  for (const BusModule& m : modules_) {
    const ModuleNote* module_note = NoteOf(m);
    // The note starts with the verdict's CSV text, then gains one "id: token" for each missing
    // value, joined by "; ".
    std::string note(module_note ? module_note->csv : std::string_view());
    csv += std::to_string(m.station);
    for (std::size_t i = 0; i < std::size(kBusColumns); ++i) {
      const Parameter& param = *FindParameter(kBusColumns[i]);
      const BusValue* cell = i < m.values.size() ? &m.values[i] : nullptr;
      csv += "," + (cell && cell->value ? CsvValue(param, *cell->value) : std::string());
      // The unit stands beside a value only, so an empty cell reads as no value.
      if (!param.unit.empty()) {
        csv += "," + (cell && cell->value ? std::string(param.unit) : std::string());
      }
      // A column past the module's values, or one with a value, adds nothing to the note.
      if (!cell || cell->value) continue;
      note += (note.empty() ? "" : "; ") + std::string(kBusColumns[i]) + ": " +
              std::string(FaultToken(cell->failure->fault));
    }
    csv += "," + note + "\r\n";
  }
  return csv;
}

std::string BusPanel::ProgressText() const {
  // done stays 0 until the first station is counted, so nothing shows before then.
  if (progress_.done == 0) return {};
  const std::string done = std::to_string(progress_.done);
  const std::string total = std::to_string(progress_.total);
  const std::string found = std::to_string(progress_.found);
  // Any damaged station switches to the text that counts them apart; the time left is rounded up.
  if (progress_.damaged == 0) {
    return WithArgs(Translated(kBusProgressText), {done, total, found, SecondsUp(progress_.left)});
  }
  return WithArgs(Translated(kBusProgressDamagedText),
                  {done, total, found, std::to_string(progress_.damaged), SecondsUp(progress_.left)});
}

void BusPanel::SetNotice(std::string text) {
  notice_ = std::move(text);
  Changed.Raise();
}

}  // namespace tqm
