#pragma once
// A line's own thread: its poller stepped without end, idle waits ended early by a queued
// request, stopped on request. One request at a time on the line; every line in parallel.

#include <atomic>
#include <memory>
#include <thread>

#include "gateway/line_poller.h"

namespace tqm::gateway {

class LineWorker {
 public:
  LineWorker(const LineConfig& config, LineOpener opener, IGatewayEvents& events, ILog& log);
  ~LineWorker();
  LineWorker(const LineWorker&) = delete;
  LineWorker& operator=(const LineWorker&) = delete;

  void Start();
  // Asks the thread to end after the exchange under way; queued requests are refused.
  void RequestStop();
  // Whether the thread has ended.
  bool Finished() const { return finished_; }
  // Joins the thread; only once Finished() (a thread held in a long wait is left alone).
  void Join();

  // Queues a request for the line; false (and answered) when the queue cannot take it.
  bool Submit(LineRequest request) { return queue_.Push(std::move(request)); }
  const std::string& Name() const { return name_; }

 private:
  void Run();

  std::string name_;
  RequestQueue queue_;
  LinePoller poller_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace tqm::gateway
