#pragma once
// A line on virtual time for the master library's users: the module's bytes arrive at the
// character time of the line settings, a turnaround after the request's own line time, so
// framing, timeouts and retries are checked to the microsecond without waiting.

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "master/line.h"
#include "master/line_timing.h"
#include "protocol/codec.h"
#include "sim/sim_module.h"

namespace tqm::master {

class VirtualClock : public IClock {
 public:
  Micros Now() override { return now; }
  void SleepUntil(Micros until) override { now = std::max(now, until); }
  Micros now = 0;
};

// A line whose far end is `answer`: given a request heard at a time, the bytes it sends
// back (none for silence), starting a turnaround after the request's own line time.
class FakeLine : public ILine {
 public:
  using Answer = std::function<ByteArray(const ByteArray& request)>;
  static constexpr Micros kTurnaround = 3000;

  explicit FakeLine(LinkSettings line) : line_(line) {}

  std::optional<LineError> Configure(const LinkSettings& s) override {
    line_ = s;
    configured.push_back(s);
    return std::nullopt;
  }
  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    const ByteArray request(bytes.begin(), bytes.end());
    requests.push_back({clock.now, request});
    if (!answer) return std::nullopt;
    Micros at = clock.now + FrameTime(line_, request.size()) + kTurnaround;
    for (uint8_t b : answer(request)) {
      at += CharTime(line_);
      incoming.push_back({at, b});
    }
    return std::nullopt;
  }
  ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    if (incoming.empty() || incoming.front().at > deadline) {
      clock.now = std::max(clock.now, deadline);
      return std::size_t{0};
    }
    clock.now = std::max(clock.now, incoming.front().at);
    std::size_t n = 0;
    while (n < buffer.size() && !incoming.empty() && incoming.front().at <= clock.now) {
      buffer[n++] = incoming.front().byte;
      incoming.pop_front();
    }
    return n;
  }
  void DiscardInput() override {
    while (!incoming.empty() && incoming.front().at <= clock.now) incoming.pop_front();
  }
  IClock& Clock() override { return clock; }

  struct Sent {
    Micros at;
    ByteArray bytes;
  };
  struct Arrival {
    Micros at;
    uint8_t byte;
  };
  VirtualClock clock;
  Answer answer;
  std::vector<Sent> requests;
  std::deque<Arrival> incoming;
  std::vector<LinkSettings> configured;

 private:
  LinkSettings line_;
};

inline constexpr LinkSettings k9600{};

// The simulated module as the far end (steady, station 1 unless configured otherwise).
inline FakeLine::Answer Module(sim::SimModule& module) {
  return [&module](const ByteArray& request) {
    return module.HandleRequest(request, 0).reply.value_or(ByteArray{});
  };
}

inline sim::ModuleConfig Steady(uint8_t address = 1) {
  sim::ModuleConfig config;
  config.drift = false;
  config.address = address;
  return config;
}

}  // namespace tqm::master
