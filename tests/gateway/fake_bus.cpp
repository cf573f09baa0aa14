/*
 * Simulates a bus of modules on virtual time. A write records the request, hands it to each module
 * that is not silenced, and queues every reply byte with the time it arrives. A read moves the
 * virtual clock to the first queued byte or to the deadline, running any scheduled actions on the
 * way, then returns the bytes already due. BusPort passes a poller's line calls through to the bus
 * and shares its link settings, queue and clock. RunUntil alternates poller steps with clock
 * advances.
 */
#include "fake_bus.h"

#include <algorithm>

#include "master/line_timing.h"

namespace tqm::gateway::testing {

void VirtualClock::AdvanceThrough(Micros until) {
  while (AdvanceToNextEvent(until)) {
  }
}

// Runs at most one action per call, the earliest, and never moves time backwards. The action is
// moved out and erased before it runs, so an action that schedules another through At leaves the
// map consistent.
bool VirtualClock::AdvanceToNextEvent(Micros until) {
  if (!actions_.empty() && actions_.begin()->first <= until) {
    auto first = actions_.begin();
    now_ = std::max(now_, first->first);
    auto action = std::move(first->second);
    actions_.erase(first);
    action();
    return true;
  }
  now_ = std::max(now_, until);
  return false;
}

// The line a poller opens: the bus, seen through one opening.
class BusPort : public master::ILine {
 public:
  explicit BusPort(FakeBus& bus) : bus_(bus) {}
  std::optional<master::LineError> Configure(const master::LinkSettings& link) override {
    bus_.link_ = link;
    return std::nullopt;
  }
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override {
    return bus_.Write(bytes);
  }
  master::ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    return bus_.Read(buffer, deadline);
  }
  void DiscardInput() override { bus_.Discard(); }
  master::IClock& Clock() override { return bus_.clock_; }

 private:
  FakeBus& bus_;
};

sim::SimModule& FakeBus::Add(uint8_t station, int16_t tenths) {
  sim::ModuleConfig config;
  config.address = station;
  config.drift = false;
  config.temperatureTenths = tenths;
  // Adding a station that already exists replaces its module.
  auto& module = modules_[station];
  module = std::make_unique<sim::SimModule>(config);
  return *module;
}

void FakeBus::Silence(uint8_t station, bool silent) {
  if (silent) {
    silent_.insert(station);
  } else {
    silent_.erase(station);
  }
}

LineOpener FakeBus::Opener() {
  return [this](const std::string& port, const master::LinkSettings& link) -> master::OpenResult {
    if (!present_) return master::LineError{master::LineFault::NotFound, port + ": no such device"};
    ++opens_;
    link_ = link;
    // Each opening drops bytes still queued from an earlier one.
    incoming_.clear();
    return std::unique_ptr<master::ILine>(std::make_unique<BusPort>(*this));
  };
}

std::optional<master::LineError> FakeBus::Write(std::span<const uint8_t> bytes) {
  if (!present_) return master::LineError{master::LineFault::Lost, "the device went away"};
  const Micros now = clock_.Now();
  requests_.push_back({now, ByteArray(bytes.begin(), bytes.end())});
  const uint64_t now_ms = static_cast<uint64_t>(now / 1000);
  // Replies start after the request frame and the turnaround, and each byte adds one character
  // time. With frame time F and character time C, a first reply's bytes land at F+3000+C,
  // F+3000+2C and so on. A second module's reply follows the first's last byte.
  Micros at = now + master::FrameTime(link_, bytes.size()) + kTurnaround;
  for (auto& [station, module] : modules_) {
    if (silent_.count(station)) continue;
    const sim::Outcome outcome = module->HandleRequest(bytes, now_ms);
    if (!outcome.reply) continue;
    for (uint8_t b : *outcome.reply) {
      at += master::CharTime(link_);
      incoming_.push_back({at, b});
    }
  }
  return std::nullopt;
}

master::ReadResult FakeBus::Read(std::span<uint8_t> buffer, Micros deadline) {
  if (!present_) return master::LineError{master::LineFault::Lost, "the device went away"};
  // No byte is due by the deadline, so time runs to the deadline and zero bytes come back.
  if (incoming_.empty() || incoming_.front().at > deadline) {
    clock_.AdvanceThrough(deadline);
    return std::size_t{0};
  }
  clock_.AdvanceThrough(incoming_.front().at);
  std::size_t n = 0;
  // Bytes beyond the buffer's size, or not yet due, stay queued for the next read.
  while (n < buffer.size() && !incoming_.empty() && incoming_.front().at <= clock_.Now()) {
    buffer[n++] = incoming_.front().byte;
    incoming_.pop_front();
  }
  return n;
}

void FakeBus::Discard() {
  while (!incoming_.empty() && incoming_.front().at <= clock_.Now()) incoming_.pop_front();
}

std::vector<RecordedEvents::At> RecordedEvents::ReadingsOf(uint8_t station) const {
  std::vector<At> of;
  std::copy_if(readings.begin(), readings.end(), std::back_inserter(of),
               [&](const At& a) { return a.reading.station == station; });
  return of;
}

void RunUntil(LinePoller& poller, VirtualClock& clock, Micros until) {
  while (clock.Now() < until) {
    // If Step returns no idle time, the loop steps again at the same instant.
    if (const auto idle = poller.Step()) clock.AdvanceToNextEvent(std::min(*idle, until));
  }
}

}  // namespace tqm::gateway::testing
