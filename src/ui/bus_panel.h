#pragma once
// The bus window's behaviour without a toolkit: the scan of station addresses A..B and its
// progress, the table of modules found (refreshed on request, saved as CSV), the ticks that
// choose modules for a profile, and the pick that puts a module's station into the main
// window's station address box. The work runs through a BusSession (ui/bus_session.h), so
// the window never waits for the line and nothing overlaps the main window's requests.

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/event.h"
#include "ui/bus_scan.h"
#include "ui/bus_session.h"
#include "ui/frm_main.h"

namespace tqm {

inline constexpr int kBusFirstStation = 1;
inline constexpr int kBusLastStation = 247;

class BusPanel {
 public:
  BusPanel(frmMain& window, BusSession& session);
  ~BusPanel();
  BusPanel(const BusPanel&) = delete;
  BusPanel& operator=(const BusPanel&) = delete;

  // Scans the stations typed as `first` .. `last`; the reason when it cannot start (a range
  // outside 1..247, the port not open or busy). The table is emptied first.
  std::optional<std::string> StartScan(std::string_view first, std::string_view last);
  // Reads the modules found again (a station that answered damaged is left as it is).
  std::optional<std::string> Refresh();
  // The scan or refresh stops after the exchange on the line.
  void Cancel();
  // This panel's work runs.
  bool Working() const { return working_; }
  bool Scanning() const { return working_ && scanning_; }

  const std::vector<BusModule>& Modules() const { return modules_; }
  // The cells of a row as the table shows them: station, sensor type, temperature, module
  // temperature, ID, note.
  std::vector<std::string> RowCells(const BusModule& module) const;
  void SetTicked(uint8_t station, bool on);
  bool Ticked(uint8_t station) const { return ticked_.count(station) != 0; }
  // The ticked stations in order (only modules found: a request to a doubled station would
  // collide).
  std::vector<uint8_t> TickedStations() const;
  // What a profile is applied to: the ticked stations, or why there are none.
  std::variant<std::vector<uint8_t>, std::string> StationsToApply() const;
  // Every button of the main window addresses `station` from now on.
  void Pick(uint8_t station);

  const ScanProgress& Progress() const { return progress_; }
  // "已扫描 12/247 个地址，找到 2 个模块，预计还需 9 秒", stations answering damaged or
  // colliding counted apart; empty before the first station.
  std::string ProgressText() const;
  const std::string& Notice() const { return notice_; }
  // The table as CSV: a header, then one row per module; rows end in CR LF. Values with the
  // table's decimals ('.' whatever the window's separator), each unit in a column of its own.
  std::string CsvText() const;

  // After every change of the table, the progress or the notice: the view redraws.
  Event<> Changed;

 private:
  void List(BusModule module);
  // The modules in the table: the rows found, not a station whose answers came damaged or
  // collided.
  std::size_t ModuleCount() const;
  // The stations of the table that answered and are no module, each named with why, for the
  // closing line; empty when there are none.
  std::string NamedStations() const;
  std::string Note(const BusModule& module) const;
  void SetNotice(std::string text);
  std::string Translated(std::string_view text) const;

  frmMain& window_;
  BusSession& session_;
  bool working_ = false;
  bool scanning_ = false;
  std::vector<BusModule> modules_;
  std::set<uint8_t> ticked_;
  ScanProgress progress_;
  std::string notice_;
};

}  // namespace tqm
