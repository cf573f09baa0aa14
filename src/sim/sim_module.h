#pragma once
// The simulated TQM26 module: its registers and how it answers one request frame. Pure: time
// comes in as milliseconds since the simulated power-up, bytes in and out as arrays, so every
// behaviour can be checked without a line.

#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "protocol/codec.h"
#include "sim/line_settings.h"

namespace tqm::sim {

// Modbus exception codes the module answers with.
enum class ExceptionCode : uint8_t {
  IllegalFunction = 0x01,
  IllegalDataAddress = 0x02,
  IllegalDataValue = 0x03,
  DeviceFailure = 0x04,  // the request was understood but cannot be carried out now
};

struct ModuleConfig {
  uint8_t address = 1;
  LineSettings line;
  int16_t temperatureTenths = 235;
  bool drift = true;              // the live temperature wanders slowly around its base
  bool errorTemperature = false;  // the sensor is faulty: the temperature reads F8 00
  // Echo writes without storing them, as a module whose settings memory has failed (or a
  // write-protected one) does: the tool's read-back must catch it.
  bool ignoreWrites = false;
  // Settings that start at other values than the register table's, register -> value: the
  // drawn ID and settings of a module on a bus. Line settings come from `address` and `line`.
  std::map<uint16_t, uint16_t> startValues;
};

// What a request led to.
struct Outcome {
  // The reply, or nothing when the request was for another station or not a frame at all.
  std::optional<ByteArray> reply;
  // The line settings the reply goes out at: those in force when the request came. A write
  // of new line settings (or their reset) changes them only after its echo has gone out.
  LineSettings sendAt;
};

class SimModule {
 public:
  // The module is powered up at time 0.
  explicit SimModule(const ModuleConfig& config);

  // `frame` is one received frame, CRC included; `nowMs` the time since power-up.
  Outcome HandleRequest(std::span<const uint8_t> frame, uint64_t nowMs);

  // The frame that automatic sending puts on the line at `nowMs`, if one is due: the reply
  // to a live temperature read. Call it at or after NextAutoSendAt(). Every position of the
  // automatic-sending protocol register sends this frame: the tool decodes whatever arrives
  // by fixed byte positions, and no other layout is known to it.
  std::optional<ByteArray> TakeAutoSend(uint64_t nowMs);
  std::optional<uint64_t> NextAutoSendAt() const { return nextAutoSend_; }

  uint8_t Address() const;
  LineSettings Line() const;
  // The value a read of `reg` gives at `nowMs`; nothing for a register the module lacks.
  std::optional<uint16_t> ReadRegister(uint16_t reg, uint64_t nowMs) const;
  void SetErrorTemperature(bool on) { config_.errorTemperature = on; }

  // A restart, and the power-up that it is, leaves the reset of the line settings open for
  // this long.
  static constexpr uint64_t kResetWindowMs = 2000;

 private:
  Outcome Read(uint8_t function, uint16_t start, uint16_t count, uint64_t nowMs) const;
  Outcome Write(std::span<const uint8_t> frame, uint16_t reg, uint16_t value, uint64_t nowMs);
  Outcome Exception(uint8_t function, ExceptionCode code) const;
  void PowerUp(uint64_t nowMs);
  void ScheduleAutoSend(uint64_t nowMs);
  int16_t LiveTemperature(uint64_t nowMs) const;

  ModuleConfig config_;
  std::map<uint16_t, uint16_t> stored_;
  uint64_t poweredUpAt_ = 0;
  // A rate outside the module's list (300, 600) that it was started at: its register then
  // holds no position (FF), and the first write of the line settings ends it.
  std::optional<int32_t> offListBaud_;
  std::optional<uint64_t> nextAutoSend_;
};

}  // namespace tqm::sim
