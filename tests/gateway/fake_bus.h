#pragma once
// A bus of simulated modules on virtual time for the gateway's line tests: requests reach
// every module at once, a module's reply arrives byte by byte at the line's character time
// after its turnaround, modules can fall silent, and the whole line can go away and come
// back. The clock runs actions at set times, so a request can arrive in the middle of an
// exchange.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gateway/line_poller.h"
#include "gateway/reading.h"
#include "master/line.h"
#include "sim/sim_module.h"

namespace tqm::gateway::testing {

class VirtualClock : public master::IClock {
 public:
  Micros Now() override { return now_; }
  void SleepUntil(Micros until) override { AdvanceThrough(until); }
  // Runs `action` when time reaches `at`.
  void At(Micros at, std::function<void()> action) { actions_.emplace(at, std::move(action)); }
  // Advances to `until`, running every action due on the way.
  void AdvanceThrough(Micros until);
  // Advances to `until` or to the first action due before it, which it runs; true when it
  // stopped early for an action (a worker would wake there).
  bool AdvanceToNextEvent(Micros until);

 private:
  Micros now_ = 0;
  std::multimap<Micros, std::function<void()>> actions_;
};

class FakeBus {
 public:
  static constexpr Micros kTurnaround = 3000;

  FakeBus(VirtualClock& clock, master::LinkSettings link) : clock_(clock), link_(link) {}

  sim::SimModule& Add(uint8_t station, int16_t tenths = 235);
  void Silence(uint8_t station, bool silent = true);
  // The device goes away (reads and writes fail, opening fails) or comes back.
  void Unplug() { present_ = false; }
  void PlugIn() { present_ = true; }

  LineOpener Opener();
  int Opens() const { return opens_; }

  struct Sent {
    Micros at;
    ByteArray frame;
  };
  const std::vector<Sent>& Requests() const { return requests_; }
  // When the last byte of the reply to the request sent at `sent_at` arrived (0 if none).
  std::vector<Micros> replies_end;

 private:
  friend class BusPort;
  std::optional<master::LineError> Write(std::span<const uint8_t> bytes);
  master::ReadResult Read(std::span<uint8_t> buffer, Micros deadline);
  void Discard();

  VirtualClock& clock_;
  master::LinkSettings link_;
  std::map<uint8_t, std::unique_ptr<sim::SimModule>> modules_;
  std::set<uint8_t> silent_;
  bool present_ = true;
  int opens_ = 0;
  std::vector<Sent> requests_;
  struct Arrival {
    Micros at;
    uint8_t byte;
  };
  std::deque<Arrival> incoming_;
};

// What a line reported, with the virtual time it came at.
class RecordedEvents : public IGatewayEvents {
 public:
  explicit RecordedEvents(VirtualClock& clock) : clock_(clock) {}
  struct At {
    Micros at;
    Reading reading;
  };
  struct Availability {
    Micros at;
    uint8_t station;
    bool online;
  };
  void OnReading(const Reading& reading) override { readings.push_back({clock_.Now(), reading}); }
  void OnAvailability(const std::string&, uint8_t station, bool online) override {
    availability.push_back({clock_.Now(), station, online});
  }
  void OnLineState(const std::string&, bool up, const std::string& reason) override {
    line_states.emplace_back(up, reason);
  }
  void OnRequest(const std::string&, std::string_view result, int64_t) override {
    ++results[std::string(result)];
  }
  void OnLineLoad(const std::string&, double busy) override { loads.push_back(busy); }

  std::vector<At> ReadingsOf(uint8_t station) const;

  std::vector<At> readings;
  std::vector<Availability> availability;
  std::vector<std::pair<bool, std::string>> line_states;
  std::map<std::string, int> results;
  std::vector<double> loads;

 private:
  VirtualClock& clock_;
};

// Steps `poller` until virtual time `until`, waiting as a worker would (a queued request or
// an action ends a wait early).
void RunUntil(LinePoller& poller, VirtualClock& clock, Micros until);

}  // namespace tqm::gateway::testing
