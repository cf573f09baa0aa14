#pragma once
// A line on virtual time for the master's tests: the far end's bytes arrive at the character
// time of the line settings, a turnaround after the request's own line time, so framing,
// timeouts, retries and silences are checked to the microsecond without waiting. On demand
// the bytes come as a USB adapter hands them over: in bursts of at most 62, each released
// when full or when the latency timer has run with nothing more coming.

#include <algorithm>
#include <deque>
#include <functional>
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

class FakeLine : public ILine {
 public:
  // Bytes of the far end, sent `pause` after the end of what it sent before (the first piece
  // a turnaround after the request has been heard).
  struct Piece {
    Micros pause = 0;
    ByteArray bytes;
  };
  // What the far end sends back to a request (nothing for silence); the clock stands at the
  // moment the request was handed over.
  using Answer = std::function<ByteArray(const ByteArray& request)>;
  using TimedAnswer = std::function<std::vector<Piece>(const ByteArray& request)>;
  static constexpr Micros kTurnaround = 3000;
  static constexpr std::size_t kUsbPacket = 62;

  explicit FakeLine(LinkSettings line) : line_(line) {}

  std::optional<LineError> Configure(const LinkSettings& s) override {
    line_ = s;
    configured.push_back(s);
    return std::nullopt;
  }
  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    const ByteArray request(bytes.begin(), bytes.end());
    requests.push_back({clock.now, request, line_});
    std::vector<Piece> pieces;
    if (timed_answer) pieces = timed_answer(request);
    if (answer) pieces.push_back({0, answer(request)});
    Micros at = clock.now + FrameTime(line_, request.size()) + kTurnaround;
    std::vector<Arrival> arrivals;
    for (const Piece& piece : pieces) {
      at += piece.pause;
      for (uint8_t b : piece.bytes) {
        at += CharTime(line_);
        arrivals.push_back({at, b});
      }
    }
    if (usb_latency > 0) Burst(arrivals);
    incoming.insert(incoming.end(), arrivals.begin(), arrivals.end());
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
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
    LinkSettings line;
  };
  struct Arrival {
    Micros at;
    uint8_t byte;
  };
  VirtualClock clock;
  Answer answer;
  TimedAnswer timed_answer;
  Micros usb_latency = 0;  // 0: every byte as it is complete
  std::vector<Sent> requests;
  std::deque<Arrival> incoming;
  std::vector<LinkSettings> configured;

 private:
  // The adapter's packets: a burst leaves when it holds kUsbPacket bytes, or once the latency
  // has passed since its last byte with no further byte.
  void Burst(std::vector<Arrival>& arrivals) const {
    std::size_t first = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
      const bool full = i + 1 - first == kUsbPacket;
      const bool last = i + 1 == arrivals.size();
      const bool quiet_after = !last && arrivals[i + 1].at - arrivals[i].at > usb_latency;
      if (!full && !last && !quiet_after) continue;
      const Micros release = full ? arrivals[i].at : arrivals[i].at + usb_latency;
      for (std::size_t j = first; j <= i; ++j) arrivals[j].at = release;
      first = i + 1;
    }
  }

  LinkSettings line_;
};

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
