#pragma once
// Profiles in the window, in the JSON format of `tqm26-cli dump` (master/profile.h):
// "保存配置…" reads every readable parameter of the station in "站地址"; "应用配置…" applies
// a profile to that station or to the modules ticked in the bus window, one module after
// another: only values that differ are written, line settings last, each verified by
// reading it back, with a report of what changed, what was refused and why. A module that
// stops answering stops the run there; the rest are written only when the user goes on.
//
// A station address is the module's place on the bus, not a setting of its kind: applying
// keeps each module's own address (the rate of "address-baud" is applied). A module whose
// rate, parity or stop bits change is verified at its new settings; the window's port keeps
// its own.
//
// The work runs through a BusSession on the window's lent port.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "master/profile.h"
#include "platform/event.h"
#include "platform/wall_clock.h"
#include "ui/bus_session.h"
#include "ui/frm_main.h"

namespace tqm {

class ProfileWork {
 public:
  ProfileWork(frmMain& window, BusSession& session, IWallClock& clock);
  ~ProfileWork();
  ProfileWork(const ProfileWork&) = delete;
  ProfileWork& operator=(const ProfileWork&) = delete;

  // Reads the profile of the station in "站地址" (0: the one module on the line); `done`
  // gets its text on the user-interface thread. The reason when it cannot start; a read
  // that fails ends it with the reason in Report().
  std::optional<std::string> Save(std::function<void(const std::string& profile)> done);

  // Applies the profile `text` to `stations` in order (the station in "站地址" when empty);
  // the reason when it cannot start: a malformed profile, no station, the port busy.
  std::optional<std::string> Apply(std::string_view text, std::vector<uint8_t> stations);
  // After a module stopped answering: the modules not yet written.
  std::optional<std::string> GoOn();
  bool CanGoOn() const { return !working_ && next_ < stations_.size() && stopped_; }
  void Cancel();
  bool Working() const { return working_; }

  // What has been done, line by line, in the user's language.
  const std::string& Report() const { return report_; }
  int ModulesDone() const { return static_cast<int>(next_); }
  int ModulesTotal() const { return static_cast<int>(stations_.size()); }
  // After every line of the report and every change of state.
  Event<> Changed;

 private:
  std::optional<std::string> Run();
  void Line(std::string text);
  void Heard(uint8_t station, const master::SettingOutcome& outcome);
  void ModuleDone(uint8_t station, const master::ApplyOutcome& outcome,
                  const master::LinkSettings& link_after, const master::LinkSettings& port_link);
  std::string Translated(std::string_view text) const;

  frmMain& window_;
  BusSession& session_;
  IWallClock& clock_;
  bool working_ = false;
  master::Profile profile_;
  std::vector<uint8_t> stations_;
  std::size_t next_ = 0;  // the first module not yet written
  bool stopped_ = false;
  struct Counts {
    int changed = 0, unchanged = 0, failed = 0;
  } counts_;
  std::string report_;
};

}  // namespace tqm
