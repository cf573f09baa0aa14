#pragma once
// One piece of the bus window's work at a time (a scan of station addresses, reading or
// applying a profile, a calibration): the window's open port is lent to it (frmMain::
// LendPort) and it runs on a thread of its own with the master library's exchange over the
// lent port, so the window never waits for the line. Its progress and results come back as
// tasks run on the user-interface thread. The port goes back to the window when the work
// returns; closing the port (or losing it) ends the work at its next wait on the line.
//
// `pump_timer` drives the loan (ui/lent_port.h) while work runs; `wake`, called from the
// worker, asks the user-interface thread for an early PumpNow (a queued call on Qt).

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "master/adapter_latency.h"
#include "master/line.h"
#include "platform/event.h"
#include "platform/platform.h"
#include "ui/frm_main.h"
#include "ui/lent_port.h"

namespace tqm {

class BusSession {
 public:
  // What the work gets on its thread.
  struct Work {
    master::ILine& line;
    master::LinkSettings link;  // the window's port's framing
    int latency_ms;             // the port's adapter's latency timer (0: none)
    const std::atomic<bool>& cancelled;
    PortLoan& loan;
    // Runs `task` on the user-interface thread, in order with the other tasks posted.
    void Post(std::function<void()> task) { loan.Post(std::move(task)); }
  };
  using Job = std::function<void(Work& work)>;

  // `files`: where the latency timer of the port's adapter is read (tests give their own).
  BusSession(frmMain& window, ITimer& pump_timer, std::function<void()> wake = {},
             master::AdapterFiles files = master::SystemAdapterFiles());
  ~BusSession();
  BusSession(const BusSession&) = delete;
  BusSession& operator=(const BusSession&) = delete;

  // Lends the port and starts `job`; `finished` runs on the user-interface thread once the
  // job has returned, its tasks have run and the port is the window's again. The reason
  // when it cannot start: work runs already, or the window cannot lend its port.
  std::optional<std::string> Start(Job job, std::function<void()> finished);
  // Asks the work to stop: it ends after the exchange on the line.
  void Cancel();
  // Ends the work at once for a receiver that is going away: its next wait on the line
  // fails, it is waited for, and its tasks and `finished` are dropped.
  void Abandon();
  bool Running() const { return loan_ != nullptr; }
  bool Cancelled() const { return cancelled_; }

  // The loan's turn on the user-interface thread (the timer calls it too).
  void PumpNow();

 private:
  void Finish();
  void OnPortClosed();

  frmMain& window_;
  ITimer& timer_;
  std::function<void()> wake_;
  master::AdapterFiles files_;
  std::atomic<bool> cancelled_{false};
  std::unique_ptr<PortLoan> loan_;
  std::thread worker_;
  bool returned_ = false;  // set by the worker's last task: the job is done
  std::function<void()> finished_;
  std::vector<ScopedConnection> connections_;
};

}  // namespace tqm
