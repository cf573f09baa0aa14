/*
 * Runs one line's LinePoller, either on a thread of its own or as a fiber of a FiberHost. Without
 * a host, the poller gets the steady clock, Start spawns a thread running Run, and a queued
 * request ends the queue's idle wait early. With a host, the poller gets a FiberClock, every line
 * its opener returns is wrapped in a FiberLine, and each queue change notifies the fiber.
 * RequestStop stops the queue, which ends either loop, and finished_ is set last.
 */
#include "gateway/line_worker.h"

#include "master/line_timing.h"

namespace tqm::gateway {

LineWorker::LineWorker(const LineConfig& config, LineOpener opener, IGatewayEvents& events,
                       ILog& log, FiberHost* host)
    : name_(config.name) {
  if (!host) {
    poller_ = std::make_unique<LinePoller>(config, std::move(opener), master::SteadyClock(), queue_,
                                           events, log);
    return;
  }
  fiber_ = &host->Add([this] { RunOnFiber(); }, 2 * master::CharTime(config.link));
  fiber_clock_ = std::make_unique<FiberClock>(*fiber_);
  // Each change to the queue, such as a push or a stop, notifies the host, so the fiber's
  // WaitNotified ends before its deadline.
  queue_.OnChange([host, fiber = fiber_] { host->Notify(*fiber); });
  LineOpener on_fiber = [opener = std::move(opener), fiber = fiber_](
                            const std::string& port, const master::LinkSettings& link) {
    master::OpenResult opened = opener(port, link);
    // Only a line that opened is wrapped; a failed open is passed on unchanged.
    if (auto* line = std::get_if<std::unique_ptr<master::ILine>>(&opened)) {
      *line = std::make_unique<FiberLine>(std::move(*line), *fiber);
    }
    return opened;
  };
  poller_ = std::make_unique<LinePoller>(config, std::move(on_fiber), *fiber_clock_, queue_,
                                         events, log);
}

LineWorker::~LineWorker() {
  RequestStop();
  // On a host there is no thread, so stopping the queue is all the destructor does.
  if (thread_.joinable()) thread_.join();
}

void LineWorker::Start() {
  if (!fiber_) thread_ = std::thread([this] { Run(); });
}

void LineWorker::RequestStop() {
  queue_.Stop();
}

void LineWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void LineWorker::Run() {
  while (!queue_.Stopped()) {
    // A Step that returns no idle deadline is followed at once by another Step.
    if (const auto idle = poller_->Step()) queue_.WaitUntil(*idle);
  }
  finished_ = true;
}

void LineWorker::RunOnFiber() {
  while (!queue_.Stopped()) {
    const auto idle = poller_->Step();
    // The queue is checked again after Step, so a request or stop that arrived during the step is
    // handled now rather than after the idle wait.
    if (idle && queue_.Empty() && !queue_.Stopped()) fiber_->WaitNotified(*idle);
  }
  // The line is closed here, on the host's thread, while the fiber can still wait.
  poller_.reset();
  finished_ = true;
}

}  // namespace tqm::gateway
