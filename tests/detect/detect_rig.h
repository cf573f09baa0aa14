#pragma once
// A search rig on virtual time: the scripted line, the port object polling on its own
// timer, the reply timer lent to the engine, and a log of the engine's events stamped with
// the virtual time at which they were raised.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detect/cautocomm.h"
#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "protocol/codec.h"
#include "serial/ccomm.h"

namespace tqm::detect_test {

using fakes::FakeEventPump;
using fakes::FakeTimer;
using fakes::ScriptedSerial;
using fakes::VirtualClock;

// The port object's tick counter, which a test may push ahead from inside the event pump
// (where virtual time stands still) to let a burst end there.
class SkewedTicks : public ITickCounter {
 public:
  explicit SkewedTicks(VirtualClock& clock) : clock_(clock) {}
  uint32_t GetTickCount() override { return clock_.GetTickCount() + skew; }
  uint32_t skew = 0;

 private:
  VirtualClock& clock_;
};

inline std::string Line(uint64_t t, const std::string& what) {
  return std::to_string(t) + " " + what;
}

// Answers with `bytes` after `delay_ms` when the probe is written at one of `rates`.
inline ScriptedSerial::Responder AnswerAt(std::vector<int32_t> rates, ByteArray bytes,
                                          uint64_t delay_ms = 20) {
  return [rates, bytes, delay_ms](const ByteArray&, int32_t baud,
                                  int) -> std::optional<ScriptedSerial::Answer> {
    for (int32_t r : rates) {
      if (r == baud) return ScriptedSerial::Answer{bytes, delay_ms};
    }
    return std::nullopt;
  };
}

struct Rig {
  VirtualClock clock;
  ScriptedSerial serial{clock};
  SkewedTicks ticks{clock};
  FakeTimer pollTimer{clock};   // the window's timerPCComm
  FakeTimer replyTimer{clock};  // the window's Timer1, lent to the engine
  cComm comm{serial, ticks};
  FakeEventPump pump;
  std::unique_ptr<cAutoComm> engine = std::make_unique<cAutoComm>(pump);
  ByteArray probe = *MakeRequestFrame("00 03 00 00 00 05");
  std::vector<std::string> log;
  // Set by a RecvData receiver to go on (one value per answer; later answers stop).
  std::vector<bool> continueAnswers;
  int answers = 0;
  ScopedConnection ownerComm, ownerTick;

  Rig() {
    comm.InitObject(pollTimer);
    // The owner during a search: its report handler stands aside and its reply timer handler
    // only switches the timer off. Both were attached before the engine, as in the window.
    ownerComm = ScopedConnection(comm.OnComm, [] {});
    ownerTick = ScopedConnection(replyTimer.Tick, [this] { replyTimer.SetEnabled(false); });
    Listen();
  }

  void Listen() {
    engine->StartDetect.Connect([this](int32_t p, int32_t r) {
      Log("StartDetect(" + std::to_string(p) + "," + std::to_string(r) + ")");
    });
    engine->EndDetect.Connect([this](int32_t p, int32_t r, bool ok) {
      Log("EndDetect(" + std::to_string(p) + "," + std::to_string(r) + "," +
          (ok ? "true" : "false") + ")");
    });
    engine->RecvData.Connect([this](ByteArray& data, bool& isContinue) {
      EXPECT_FALSE(isContinue) << "isContinue is False on entry";
      const auto rate = engine->Baudrate();
      Log("RecvData(" + GetHEXString(data) + ") COM" + std::to_string(engine->ComPort()) + "@" +
          (rate ? std::to_string(*rate) : "none"));
      if (answers < static_cast<int>(continueAnswers.size())) isContinue = continueAnswers[answers];
      ++answers;
    });
    engine->AllOK.Connect([this] { Log("AllOK"); });
    engine->AtGateway.Connect([this](int32_t p, const std::string& gateway) {
      Log("AtGateway(" + std::to_string(p) + "," + gateway + ")");
    });
  }

  void Log(const std::string& what) { log.push_back(Line(clock.Now(), what)); }

  void Start() {
    engine->InitComm(comm, replyTimer, probe);
    engine->StartAutoDetect();
  }

  bool Finished() const { return !log.empty() && log.back().ends_with("AllOK"); }
  // Runs the search to its end (or 120 s of virtual time).
  bool RunToEnd() {
    return clock.AdvanceUntil([this] { return Finished(); }, 120000, 10);
  }
};

}  // namespace tqm::detect_test
