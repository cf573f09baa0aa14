/*
 * Runs one job at a time on a worker thread over the window's lent port. Start lends the port,
 * wraps it in a PortLoan and starts the thread. The timer then calls PumpNow on the user-interface
 * thread, which runs the tasks the worker posted. The last of those tasks sets returned_, and then
 * Finish joins the thread, restores the link, drops the loan, returns the port and runs finished.
 * Closing the port or abandoning the work ends the loan, so the worker's next wait on the line
 * fails.
 */
#include "ui/bus_session.h"

#include "serial/net_address.h"
#include "ui/messages.h"

namespace tqm {
namespace {
// The loan's pace while work runs: a reply's bytes wait at most this long in the port.
constexpr int32_t kPumpIntervalMs = 1;
}  // namespace

BusSession::BusSession(frmMain& window, ITimer& pump_timer, std::function<void()> wake,
                       master::AdapterFiles files)
    : window_(window), timer_(pump_timer), wake_(std::move(wake)), files_(std::move(files)) {
  // The timer stays off until Start, so PumpNow is not called while no loan exists.
  timer_.SetEnabled(false);
  timer_.SetInterval(kPumpIntervalMs);
  connections_.emplace_back(timer_.Tick, [this] { PumpNow(); });
  connections_.emplace_back(window_.PortClosed, [this] { OnPortClosed(); });
}

BusSession::~BusSession() {
  // Disconnecting first stops Tick and PortClosed from reaching a session that is being torn down.
  connections_.clear();
  timer_.SetEnabled(false);
  Abandon();
}

void BusSession::Abandon() {
  if (!loan_) return;
  cancelled_ = true;
  // Ending the loan before the join makes the worker's next wait fail, so the join does not sit
  // through a whole exchange. DropTasks then discards its queued tasks, and finished_ is cleared
  // without being run.
  loan_->End(master::LineFault::Other, "the bus work was abandoned");
  if (worker_.joinable()) worker_.join();
  loan_->DropTasks();
  timer_.SetEnabled(false);
  loan_->RestoreLink();
  loan_.reset();
  finished_ = nullptr;
  window_.ReturnPort();
}

std::optional<std::string> BusSession::Start(Job job, std::function<void()> finished) {
  if (loan_) return window_.Tr(kMessagesContext, kPortLentText);
  if (auto refusal = window_.LendPort()) return refusal;
  cComm& comm = *window_.oComm();
  const master::LinkSettings link = LinkOf(comm);
  const std::string device = comm.Layer().DeviceName(comm.Port());
  const bool network = HasNetScheme(device);
  // Network devices have no adapter latency timer, so they use 0.
  const int latency_ms = network ? 0 : master::AdapterLatencyMs(device, files_);
  loan_ = std::make_unique<PortLoan>(comm.Layer(), comm.Port(), link, network,
                                     ModbusGatewayOf(device), wake_);
  cancelled_ = false;
  returned_ = false;
  finished_ = std::move(finished);
  timer_.SetEnabled(true);
  PortLoan& loan = *loan_;
  // The thread holds the loan by reference. Every path that resets loan_ joins the worker first.
  worker_ = std::thread([this, &loan, link, latency_ms, job = std::move(job)] {
    Work work{loan.Line(), link, latency_ms, cancelled_, loan};
    job(work);
    // Posted after all of the job's tasks, so returned_ becomes true only once those tasks have
    // run in order.
    loan.Post([this] { returned_ = true; });
  });
  return std::nullopt;
}

void BusSession::Cancel() {
  cancelled_ = true;
}

void BusSession::PumpNow() {
  if (!loan_) return;
  loan_->Pump();
  if (returned_) Finish();
}

void BusSession::Finish() {
  if (worker_.joinable()) worker_.join();
  timer_.SetEnabled(false);
  loan_->RestoreLink();
  loan_.reset();
  window_.ReturnPort();
  // finished_ is moved out before the call, so finished can Start new work, which sets finished_
  // again.
  auto finished = std::move(finished_);
  finished_ = nullptr;
  if (finished) finished();
}

void BusSession::OnPortClosed() {
  if (!loan_) return;
  // The work's next wait on the line fails; its results so far are still told.
  cancelled_ = true;
  loan_->End(master::LineFault::Lost, window_.Tr(kMessagesContext, kPortNotOpenText));
  if (worker_.joinable()) worker_.join();
  // This pump after the join runs what the work posted before it stopped, including the returned_
  // task, so results so far still reach the window.
  loan_->Pump();
  Finish();
}

}  // namespace tqm
