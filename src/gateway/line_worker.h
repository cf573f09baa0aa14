#pragma once
// A line's worker: its poller stepped without end, idle waits ended early by a queued
// request, stopped on request. On a thread of its own, or on a fiber of a host that serves
// many lines from one thread (fiber_host.h); one request at a time on the line, every line
// in parallel either way.

#include <atomic>
#include <memory>
#include <thread>

#include "gateway/fiber_host.h"
#include "gateway/fiber_line.h"
#include "gateway/line_poller.h"

namespace tqm::gateway {

class LineWorker {
 public:
  // With a host, the worker runs on a fiber of it; its waits may end up to two characters
  // of the line late, so that lines share wakes (more slack shares more of them, but each
  // read's late wake is then a larger part of the line's time: at 9600 four characters cost
  // a line about 3 % of its reads).
  LineWorker(const LineConfig& config, LineOpener opener, IGatewayEvents& events, ILog& log,
             FiberHost* host = nullptr);
  ~LineWorker();
  LineWorker(const LineWorker&) = delete;
  LineWorker& operator=(const LineWorker&) = delete;

  // Starts the thread; on a host, the host's Start does.
  void Start();
  // Asks the worker to end after the exchange under way; queued requests are refused.
  void RequestStop();
  // Whether the worker has ended.
  bool Finished() const { return finished_; }
  // Joins the thread; only once Finished() (a thread held in a long wait is left alone).
  void Join();

  // Queues a request for the line; false (and answered) when the queue cannot take it.
  bool Submit(LineRequest request) { return queue_.Push(std::move(request)); }
  const std::string& Name() const { return name_; }

 private:
  void Run();
  void RunOnFiber();

  std::string name_;
  RequestQueue queue_;
  Fiber* fiber_ = nullptr;
  std::unique_ptr<FiberClock> fiber_clock_;
  std::unique_ptr<LinePoller> poller_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace tqm::gateway
