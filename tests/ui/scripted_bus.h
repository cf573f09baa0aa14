#pragma once
// A bus of simulated modules behind the scripted serial layer, and the main window with a
// BusSession on it: the window on virtual time, the bus work on its own thread with real
// waits. Run() turns the user-interface side (virtual time, the loan's timer) until what a
// test waits for holds, with a bound; nothing sleeps.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/frames.h"
#include "sim/sim_module.h"
#include "ui/bus_session.h"
#include "window_rig.h"

namespace tqm::fakes {

// Simulated modules on the scripted port: each answers a request for its station; two at
// one station collide into bytes that fail their CRC. `wander` adds to each temperature
// read in turn (a sensor that is not yet steady).
class ScriptedBus {
 public:
  void Add(uint8_t station, int16_t temperature = 235) {
    sim::ModuleConfig config;
    config.address = station;
    config.drift = false;
    config.temperatureTenths = temperature;
    modules_[station].push_back(std::make_unique<sim::SimModule>(config));
  }
  void Remove(uint8_t station) { modules_.erase(station); }
  ScriptedSerial::Responder Responder() {
    return [this](const ByteArray& written, int32_t, int) -> std::optional<ScriptedSerial::Answer> {
      ++requests;
      ByteArray line;
      int answering = 0;
      for (auto& [station, here] : modules_) {
        for (auto& module : here) {
          auto reply = module->HandleRequest(written, 0).reply;
          if (!reply) continue;
          ++answering;
          if (IsTemperatureRead(written) && reply->size() == 7) reply = Wandering(*reply);
          line = *reply;
        }
      }
      if (answering == 0) return std::nullopt;
      if (answering > 1) line.back() ^= 0xFF;
      return ScriptedSerial::Answer{line, 5};
    };
  }
  int requests = 0;
  std::vector<int16_t> wander;

 private:
  static bool IsTemperatureRead(const ByteArray& request) {
    return request.size() == 8 && request[1] == 0x03 &&
           (request[2] << 8 | request[3]) == RegisterOf("temperature");
  }
  // A sensor that is not steady: the next step of `wander` on the temperature read.
  ByteArray Wandering(const ByteArray& reply) {
    if (wander.empty()) return reply;
    const auto tenths =
        static_cast<int16_t>((reply[3] << 8 | reply[4]) + wander[reads_++ % wander.size()]);
    return WithCrc({reply[0], reply[1], reply[2], static_cast<uint8_t>(tenths >> 8),
                    static_cast<uint8_t>(tenths)});
  }
  std::size_t reads_ = 0;

  std::map<uint8_t, std::vector<std::unique_ptr<sim::SimModule>>> modules_;
};

class BusRig : public ::testing::Test, public WindowRig {
 protected:
  static constexpr int kPort = 3;

  void SetUp() override {
    LoadWith({kPort});
    serial.AddPort(kPort).responder = bus.Responder();
    OpenPort(kPort);
    ASSERT_TRUE(window->oComm()->PortOpen());
    session = std::make_unique<BusSession>(*window, pump);
  }
  void TearDown() override { session.reset(); }

  bool Run(const std::function<bool()>& done,
           std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      clock.Advance(1);
      std::this_thread::yield();
    }
    return true;
  }

  ScriptedBus bus;
  FakeTimer pump{clock};
  std::unique_ptr<BusSession> session;
};

}  // namespace tqm::fakes
