#pragma once
// One thread for many lines. A line spends nearly all its time waiting: for its reply's
// first bytes, for the rest of it, for the idle gap before the next request. A thread per
// line wakes two or three times a read, and on a plant of busy lines those wakes (each a
// switch of the processor to another thread) cost more than everything else the gateway
// does. Here each line runs its blocking code on a fiber of its own (a stack the host
// switches to), and the host thread waits for all of them at once: the due times of all
// fibers, their lines' descriptors, and notices from other threads. A fiber's wait may
// end up to its slack late (never early), and the host wakes as late as every waiting
// fiber's slack allows, so fibers whose waits end close together are served by one wake;
// lines that poll at the same rate then fall into step and share every wake.
//
// Waits go only through the fiber's own calls, on the host's thread; Notify may come from
// any thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "master/line.h"

namespace tqm::gateway {

class FiberHost;

class Fiber {
 public:
  enum class Woken : uint8_t { Ready, HungUp, Deadline };

  master::Micros Now() const;
  // Returns at `until` or up to the fiber's slack later; at once when `until` has passed.
  void SleepUntil(master::Micros until);
  // Returns when `descriptor` polls readable (or hung up), or at `deadline`.
  Woken WaitReadable(int descriptor, master::Micros deadline);
  // Returns at `until`, or earlier once Notify has been called since the last such wait.
  void WaitNotified(master::Micros until);

 private:
  friend class FiberHost;
  struct State;
  explicit Fiber(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class FiberHost {
 public:
  FiberHost();
  ~FiberHost();
  FiberHost(const FiberHost&) = delete;
  FiberHost& operator=(const FiberHost&) = delete;

  // Adds a fiber that runs `body` once the host starts; its waits may end up to `slack`
  // late. Only before Start.
  Fiber& Add(std::function<void()> body, master::Micros slack);
  void Start();
  // Wakes `fiber` from WaitNotified, or makes its next one return at once. Any thread.
  void Notify(Fiber& fiber);
  // Every fiber's body has returned (the host thread is ending or has ended).
  bool Finished() const { return finished_; }
  // Joins the host thread; only once Finished().
  void Join();

 private:
  friend class Fiber;
  void Run();
  void Resume(Fiber& fiber);
  void Yield(Fiber& fiber);
  static void Enter(unsigned high, unsigned low);

  struct Context;
  std::unique_ptr<Context> context_;
  std::vector<std::unique_ptr<Fiber>> fibers_;
  int notice_fd_ = -1;  // an eventfd: a Notify from another thread wakes the host
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace tqm::gateway
