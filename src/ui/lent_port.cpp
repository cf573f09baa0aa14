#include "ui/lent_port.h"

#include <algorithm>
#include <chrono>

#include "serial/line_tables.h"
#include "ui/window_timing.h"

namespace tqm {
namespace {

// The serial layer's codes: parity (none, odd, even), 8 data bits, stop bits (one, two).
constexpr int kParityOdd = 8;
constexpr int kParityEven = 24;
constexpr int kEightDataBits = 3;
constexpr int kTwoStopBits = 4;
// How long the worker waits for the user-interface thread to carry out a request before it
// takes the window for stuck: far beyond any timer tick or message box.
constexpr master::Micros kHandOverBound = 5'000'000;
constexpr int kReadChunk = 1024;
// How long a read past its deadline waits for the user-interface thread to read the port:
// as long as a request's hand-over may take.
constexpr master::Micros kPumpBound = kHandOverBound;

std::chrono::steady_clock::time_point SteadyAt(master::Micros at) {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(at));
}

}  // namespace

master::LinkSettings LinkOf(const cComm& comm) {
  master::LinkSettings link;
  link.baud = OpenBaud(&comm);
  const int16_t parity = comm.PortSettings().ParityCode;
  link.parity = parity == kParityOdd    ? ParityKind::Odd
                : parity == kParityEven ? ParityKind::Even
                                        : ParityKind::None;
  link.stop = comm.PortSettings().StopBitsCode == kTwoStopBits ? master::StopSize::Two
                                                               : master::StopSize::One;
  return link;
}

std::optional<LayerCodes> CodesOf(const master::LinkSettings& link) {
  InitLineTables();
  const int32_t baud_code = LookupBaudCode(link.baud);
  if (baud_code < 0 || link.stop == master::StopSize::OneAndHalf) return std::nullopt;
  int parity = 0;
  switch (link.parity) {
    case ParityKind::None:
      break;
    case ParityKind::Odd:
      parity = kParityOdd;
      break;
    case ParityKind::Even:
      parity = kParityEven;
      break;
    case ParityKind::Mark:
    case ParityKind::Space:
      return std::nullopt;
  }
  const int stop = link.stop == master::StopSize::Two ? kTwoStopBits : 0;
  return LayerCodes{baud_code, parity | kEightDataBits | stop};
}

PortLoan::PortLoan(ISerialLayer& layer, int32_t port, const master::LinkSettings& link,
                   bool network, std::string gateway, std::function<void()> wake)
    : layer_(layer),
      port_(port),
      own_link_(link),
      network_(network),
      gateway_(std::move(gateway)),
      wake_(std::move(wake)) {}

PortLoan::~PortLoan() {
  End(master::LineFault::Other, "the loan of the port ended");
}

void PortLoan::Post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  if (wake_) wake_();
}

template <typename Done>
std::optional<master::LineError> PortLoan::WaitFor(std::unique_lock<std::mutex>& lock, Done done,
                                                   master::Micros deadline) {
  while (!ended_ && !done()) {
    if (master::SteadyClock().Now() >= deadline) break;
    changed_.wait_until(lock, SteadyAt(deadline));
  }
  return ended_;
}

std::optional<master::LineError> PortLoan::Ask(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  if (wake_) wake_();
  lock.lock();
  const master::Micros bound = master::SteadyClock().Now() + kHandOverBound;
  if (auto ended = WaitFor(
          lock, [this] { return !write_waiting_ && !configure_; }, bound)) {
    return ended;
  }
  if (write_waiting_ || configure_) {
    write_waiting_ = false;
    configure_.reset();
    return master::LineError{master::LineFault::Other,
                             "the window did not hand the request to the port in time"};
  }
  return std::nullopt;
}

std::optional<master::LineError> PortLoan::WorkerLine::Configure(
    const master::LinkSettings& settings) {
  std::unique_lock lock(loan_.mutex_);
  if (loan_.ended_) return loan_.ended_;
  loan_.configure_ = settings;
  loan_.result_.reset();
  if (auto error = loan_.Ask(lock)) return error;
  return loan_.result_;
}

std::optional<master::LineError> PortLoan::WorkerLine::Write(std::span<const uint8_t> bytes) {
  std::unique_lock lock(loan_.mutex_);
  if (loan_.ended_) return loan_.ended_;
  loan_.outgoing_.assign(bytes.begin(), bytes.end());
  loan_.write_waiting_ = true;
  loan_.result_.reset();
  if (auto error = loan_.Ask(lock)) return error;
  return loan_.result_;  // set when the layer did not take every byte
}

master::ReadResult PortLoan::WorkerLine::Read(std::span<uint8_t> buffer, master::Micros deadline) {
  std::unique_lock lock(loan_.mutex_);
  const auto arrived = [this] { return !loan_.incoming_.empty(); };
  if (auto ended = loan_.WaitFor(lock, arrived, deadline)) return *ended;
  if (!arrived()) {
    // The deadline is about the line, not about the user-interface thread: bytes that were
    // in the port by then may still wait for that thread's turn (a loaded machine holds it
    // back now and then). They count once it has read the port twice since: the socket's
    // own notification runs between two turns of its loop.
    const uint64_t seen = loan_.pumps_;
    const master::Micros bound = master::SteadyClock().Now() + kPumpBound;
    for (uint64_t wanted = seen + 1; wanted <= seen + 2 && !arrived() && !loan_.ended_; ++wanted) {
      lock.unlock();
      if (loan_.wake_) loan_.wake_();
      lock.lock();
      if (auto ended = loan_.WaitFor(
              lock, [&] { return arrived() || loan_.pumps_ >= wanted; }, bound)) {
        return *ended;
      }
    }
  }
  const std::size_t n = std::min(buffer.size(), loan_.incoming_.size());
  std::copy_n(loan_.incoming_.begin(), n, buffer.begin());
  loan_.incoming_.erase(loan_.incoming_.begin(),
                        loan_.incoming_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void PortLoan::WorkerLine::DiscardInput() {
  const std::lock_guard lock(loan_.mutex_);
  loan_.incoming_.clear();
  // What the port holds and the user-interface thread has not read yet goes too, before
  // the next request is written.
  loan_.discard_ = true;
}

void PortLoan::ReadPort() {
  uint8_t chunk[kReadChunk];
  for (;;) {
    const int n = layer_.sio_read(port_, chunk, kReadChunk);
    if (n <= 0) return;
    incoming_.insert(incoming_.end(), chunk, chunk + n);
  }
}

void PortLoan::ApplyCodes(const master::LinkSettings& link) {
  const auto codes = CodesOf(link);
  if (!codes) {
    result_ = master::LineError{master::LineFault::SettingsRefused,
                                "the window's port cannot take " + master::Describe(link)};
    return;
  }
  if (layer_.sio_ioctl(port_, codes->baud_code, codes->mode) != 0) {
    result_ = master::LineError{master::LineFault::SettingsRefused,
                                master::Describe(link) + ": " + layer_.LastOpenErrorText(port_)};
    return;
  }
  result_.reset();
}

void PortLoan::Pump() {
  std::vector<std::function<void()>> tasks;
  {
    const std::lock_guard lock(mutex_);
    ++pumps_;
    if (!ended_) {
      if (layer_.Lost(port_)) {
        ended_ = master::LineError{master::LineFault::Lost, layer_.LostText(port_)};
      } else {
        if (discard_) {
          ReadPort();
          incoming_.clear();
          discard_ = false;
        }
        if (configure_) {
          ApplyCodes(*configure_);
          link_changed_ = true;
          configure_.reset();
        }
        if (write_waiting_) {
          const int size = static_cast<int>(outgoing_.size());
          const int n = layer_.sio_write(port_, outgoing_.data(), size);
          if (n != size) {
            result_ = master::LineError{master::LineFault::Lost,
                                        "the port took " + std::to_string(std::max(n, 0)) + " of " +
                                            std::to_string(size) + " bytes"};
          }
          write_waiting_ = false;
        }
        ReadPort();
      }
      changed_.notify_all();
    }
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void PortLoan::End(master::LineFault fault, std::string why) {
  const std::lock_guard lock(mutex_);
  if (!ended_) ended_ = master::LineError{fault, std::move(why)};
  changed_.notify_all();
}

bool PortLoan::Ended() const {
  const std::lock_guard lock(mutex_);
  return ended_.has_value();
}

void PortLoan::RestoreLink() {
  const std::lock_guard lock(mutex_);
  if (!link_changed_) return;
  link_changed_ = false;
  ApplyCodes(own_link_);
}

void PortLoan::DropTasks() {
  const std::lock_guard lock(mutex_);
  tasks_.clear();
}

}  // namespace tqm
