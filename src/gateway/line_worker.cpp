#include "gateway/line_worker.h"

namespace tqm::gateway {

LineWorker::LineWorker(const LineConfig& config, LineOpener opener, IGatewayEvents& events,
                       ILog& log)
    : name_(config.name),
      poller_(config, std::move(opener), master::SteadyClock(), queue_, events, log) {}

LineWorker::~LineWorker() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

void LineWorker::Start() {
  thread_ = std::thread([this] { Run(); });
}

void LineWorker::RequestStop() {
  queue_.Stop();
}

void LineWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void LineWorker::Run() {
  while (!queue_.Stopped()) {
    if (const auto idle = poller_.Step()) queue_.WaitUntil(*idle);
  }
  finished_ = true;
}

}  // namespace tqm::gateway
