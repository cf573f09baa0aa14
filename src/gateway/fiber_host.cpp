/*
 * Runs many cooperative fibers on one thread of their own, each on its own mmap'd stack with a
 * guard page beneath it, switched with ucontext. A fiber gives up the thread only when it waits:
 * for a time, for a descriptor to become readable, or for a notice from another thread; the wait's
 * kind and due time live in its State. The host's Run loop resumes every fiber whose wait is over,
 * in the order the waits ended, then blocks in ppoll on an eventfd plus each awaited descriptor
 * until the next wake time, which it chooses from each fiber's due time and slack. Fibers are
 * added, then Start runs the loop; Notify may be called from any thread, and Join waits until
 * every fiber's body has returned.
 */
#include "gateway/fiber_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tqm::gateway {
namespace {

using master::Micros;

// A line's code is shallow (an exchange, a reading's report, a log line); the stack is
// reserved, not used, so it is generous for the sanitizers' larger frames.
constexpr std::size_t kStackBytes = 512 * 1024;
// Stands for "no deadline" in a fiber's due time and for "no timed wake" in Run.
constexpr Micros kNever = std::numeric_limits<Micros>::max();

// The address sanitizer follows a program's stack; it is told of every switch.
void StartSwitch([[maybe_unused]] void** fake_stack, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_start_switch_fiber(fake_stack, bottom, size);
#endif
}

void FinishSwitch([[maybe_unused]] void* fake_stack, [[maybe_unused]] const void** bottom,
                  [[maybe_unused]] std::size_t* size) {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_finish_switch_fiber(fake_stack, bottom, size);
#endif
}

std::size_t PageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// The wait kind says what ends the current wait; due is its deadline, descriptor the awaited one,
// and woken how a readable wait ended. Only notified is written from other threads, so only it is
// atomic.
struct Fiber::State {
  enum class Wait : uint8_t { Run, Timer, Readable, Notice, Done };

  FiberHost* host = nullptr;
  std::function<void()> body;
  // How far past its due time a fiber may be woken, which lets Run end several waits in one wake.
  Micros slack = 0;
  ucontext_t context{};
  char* mapping = nullptr;  // the guard page, then the stack
  void* fake_stack = nullptr;

  Wait wait = Wait::Run;
  Micros due = kNever;
  int descriptor = -1;
  Woken woken = Woken::Ready;
  std::atomic<bool> notified{false};
};

// The host thread's own context, into which every fiber switches back, with its stack bounds as
// the address sanitizer records them.
struct FiberHost::Context {
  ucontext_t host{};
  const void* host_stack_bottom = nullptr;
  std::size_t host_stack_size = 0;
  void* host_fake_stack = nullptr;
};

Fiber::Fiber(std::unique_ptr<State> state) : state_(std::move(state)) {}

Micros Fiber::Now() const {
  return master::SteadyClock().Now();
}

void Fiber::SleepUntil(Micros until) {
  // A time already past returns at once without yielding, so the other fibers get no turn.
  if (until <= Now()) return;
  state_->wait = State::Wait::Timer;
  state_->due = until;
  state_->host->Yield(*this);
}

// The answer is Ready or HungUp when ppoll saw the descriptor, and Deadline when its due time
// passed first, as set in Run.
Fiber::Woken Fiber::WaitReadable(int descriptor, Micros deadline) {
  if (deadline <= Now()) return Woken::Deadline;
  state_->wait = State::Wait::Readable;
  state_->descriptor = descriptor;
  state_->due = deadline;
  state_->host->Yield(*this);
  return state_->woken;
}

void Fiber::WaitNotified(Micros until) {
  // Exchanging the flag consumes a notice that came before the wait, so it is not lost; the flag
  // is cleared again after any wake, by notice or by deadline.
  if (state_->notified.exchange(false) || until <= Now()) return;
  state_->wait = State::Wait::Notice;
  state_->due = until;
  state_->host->Yield(*this);
  state_->notified = false;
}

FiberHost::FiberHost() : context_(std::make_unique<Context>()) {
  // Nonblocking, so Run's read only drains the counter and never blocks the host thread.
  notice_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (notice_fd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

FiberHost::~FiberHost() {
  // Joining first means no fiber is running on a stack when it is unmapped; the size matches the
  // single mapping made in Add.
  if (thread_.joinable()) thread_.join();
  for (auto& fiber : fibers_) {
    if (fiber->state_->mapping) ::munmap(fiber->state_->mapping, PageSize() + kStackBytes);
  }
  ::close(notice_fd_);
}

// Run reads fibers_ on the host thread without a lock, so fibers are added before Start; with none
// added, Run ends after its first pass.
Fiber& FiberHost::Add(std::function<void()> body, Micros slack) {
  auto state = std::make_unique<Fiber::State>();
  state->host = this;
  state->body = std::move(body);
  state->slack = slack;
  const std::size_t page = PageSize();
  void* mapping = ::mmap(nullptr, page + kStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) throw std::runtime_error(std::string("mmap: ") + std::strerror(errno));
  state->mapping = static_cast<char*>(mapping);
  // A stack that overflows meets the guard page rather than the memory below it.
  ::mprotect(state->mapping, page, PROT_NONE);
  ::getcontext(&state->context);
  state->context.uc_stack.ss_sp = state->mapping + page;
  state->context.uc_stack.ss_size = kStackBytes;
  // Enter never returns, since it ends by yielding as Done and Run never resumes a Done fiber, so
  // no follow-on context is needed.
  state->context.uc_link = nullptr;
  fibers_.push_back(std::unique_ptr<Fiber>(new Fiber(std::move(state))));
  Fiber& fiber = *fibers_.back();
  // An address such as 0x00007f1234567890 is passed as high 0x00007f12 and low 0x34567890 and
  // joined again in Enter.
  const auto address = reinterpret_cast<std::uintptr_t>(&fiber);
  // makecontext passes ints: the fiber's address goes in two halves.
  makecontext(&fiber.state_->context, reinterpret_cast<void (*)()>(&FiberHost::Enter), 2,
              static_cast<unsigned>(address >> 32), static_cast<unsigned>(address & 0xFFFFFFFFu));
  return fiber;
}

void FiberHost::Start() {
  thread_ = std::thread([this] { Run(); });
}

void FiberHost::Notify(Fiber& fiber) {
  // The flag is set before the eventfd is written, so the pass that follows the ppoll wake sees
  // the notice.
  fiber.state_->notified = true;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(notice_fd_, &one, sizeof one);
}

void FiberHost::Join() {
  if (thread_.joinable()) thread_.join();
}

void FiberHost::Enter(unsigned high, unsigned low) {
  auto* fiber = reinterpret_cast<Fiber*>(static_cast<std::uintptr_t>(high) << 32 |
                                         static_cast<std::uintptr_t>(low));
  Fiber::State& state = *fiber->state_;
  Context& host = *state.host->context_;
  // A fiber's first switch arrives here rather than after a Yield, so the host's stack bounds are
  // recorded here for the sanitizer.
  FinishSwitch(nullptr, &host.host_stack_bottom, &host.host_stack_size);
  state.body();
  // Releases what the body captured, because this stack is never resumed to unwind it.
  state.body = nullptr;
  state.wait = Fiber::State::Wait::Done;
  state.host->Yield(*fiber);  // never comes back
}

void FiberHost::Resume(Fiber& fiber) {
  Fiber::State& state = *fiber.state_;
  // Clears the previous wait; the fiber sets its next wait before it yields again.
  state.wait = Fiber::State::Wait::Run;
  state.due = kNever;
  StartSwitch(&context_->host_fake_stack, state.mapping + PageSize(), kStackBytes);
  ::swapcontext(&context_->host, &state.context);
  FinishSwitch(context_->host_fake_stack, nullptr, nullptr);
}

void FiberHost::Yield(Fiber& fiber) {
  Fiber::State& state = *fiber.state_;
  const bool done = state.wait == Fiber::State::Wait::Done;
  // A finished fiber passes no fake-stack slot, which tells the sanitizer that this fiber's stack
  // is being left for good.
  StartSwitch(done ? nullptr : &state.fake_stack, context_->host_stack_bottom,
              context_->host_stack_size);
  ::swapcontext(&state.context, &context_->host);
  FinishSwitch(state.fake_stack, &context_->host_stack_bottom, &context_->host_stack_size);
}

void FiberHost::Run() {
  using Wait = Fiber::State::Wait;
  std::vector<pollfd> polls;
  std::vector<Fiber*> polled;
  std::vector<std::pair<Micros, Fiber*>> ready;
  while (true) {
    // Every fiber whose wait is over runs until it waits again, the one whose wait ended
    // first first: a host woken late (a busy machine) serves its lines in the order they
    // became due, as timely wakes would have.
    const Micros now = master::SteadyClock().Now();
    ready.clear();
    for (auto& fiber : fibers_) {
      Fiber::State& state = *fiber->state_;
      if (state.wait == Wait::Done) continue;
      // A notice wait ends early once its flag is set; a Run fiber is one whose descriptor ppoll
      // found readable.
      const bool noticed = state.wait == Wait::Notice && state.notified;
      if (state.wait != Wait::Run && !noticed && state.due > now) continue;
      if (state.wait != Wait::Run && !noticed) state.woken = Fiber::Woken::Deadline;
      // Timed-out waits sort by their due time and event-ended ones at now, with stable ties kept
      // in the order they were added: if A is due at 100, B at 80 and now is 120, B runs first.
      ready.emplace_back(std::min(state.due, now), fiber.get());
    }
    std::stable_sort(ready.begin(), ready.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [due, fiber] : ready) Resume(*fiber);
    if (std::all_of(fibers_.begin(), fibers_.end(),
                    [](const auto& fiber) { return fiber->state_->wait == Wait::Done; })) {
      break;
    }

    // Wake as late as every fiber's slack allows, at the latest due time within that, so
    // that as many waits as possible end in one wake.
    Micros limit = kNever;
    for (auto& fiber : fibers_) {
      const Fiber::State& state = *fiber->state_;
      if (state.wait != Wait::Done && state.due != kNever) {
        limit = std::min(limit, state.due + state.slack);
      }
    }
    Micros wake = kNever;
    for (auto& fiber : fibers_) {
      const Fiber::State& state = *fiber->state_;
      if (state.wait == Wait::Done || state.due > limit) continue;
      wake = wake == kNever ? state.due : std::max(wake, state.due);
    }
    // Slot 0 is the eventfd, so a Notify interrupts ppoll; slot i + 1 belongs to polled[i].
    polls.assign(1, pollfd{notice_fd_, POLLIN, 0});
    polled.clear();
    for (auto& fiber : fibers_) {
      const Fiber::State& state = *fiber->state_;
      if (state.wait != Wait::Readable) continue;
      polls.push_back(pollfd{state.descriptor, POLLIN, 0});
      polled.push_back(fiber.get());
    }
    timespec timeout{};
    const timespec* until = nullptr;
    if (wake != kNever) {
      // The clock is read again because the resumed fibers took time; a wake already past polls
      // without waiting.
      const Micros left = std::max<Micros>(0, wake - master::SteadyClock().Now());
      timeout = {static_cast<time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000) * 1000};
      until = &timeout;
    }
    // A timeout or an interrupted call goes straight back to the top, where passed deadlines end
    // their waits.
    if (::ppoll(polls.data(), polls.size(), until, nullptr) <= 0) continue;
    if (polls[0].revents & POLLIN) {
      uint64_t count = 0;
      // Draining the counter keeps the eventfd from staying readable and waking every ppoll; the
      // notice flags themselves are checked at the top of the loop.
      [[maybe_unused]] const ssize_t n = ::read(notice_fd_, &count, sizeof count);
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      const short revents = polls[i + 1].revents;
      if (revents == 0) continue;
      Fiber::State& state = *polled[i]->state_;
      state.woken =
          (revents & (POLLHUP | POLLERR | POLLNVAL)) ? Fiber::Woken::HungUp : Fiber::Woken::Ready;
      state.wait = Wait::Run;
    }
  }
  finished_ = true;
}

}  // namespace tqm::gateway
