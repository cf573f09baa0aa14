#pragma once
// The simulated module's registers: one row per register, saying what it holds, whether a
// write reaches it and which values a write may carry. The model is driven by this table.

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/parameters.h"

namespace tqm::sim {

// Where a register's value comes from.
enum class Source : uint8_t {
  Stored,             // a setting kept by the module, read back as written
  LiveTemperature,    // measured, tenths of a degree; F8 00 when the sensor is faulty
  ModuleTemperature,  // the module's own temperature, tenths of a degree
  Resistance,         // the measured sensor resistance, tenths of an ohm
  Restart,            // command: the restart guard value restarts the module; reads 0
  ResetComm,          // command: the reset guard value resets the line settings; reads 0
  Reserved,           // no parameter, reads 0; keeps the block 0..4 whole for the search probe
};

// What a write must carry to be accepted (else exception 03, illegal data value).
enum class Check : uint8_t {
  None,         // read-only (writes get exception 02) or any 16-bit value
  Unsigned,     // min..max as an unsigned value
  Signed,       // min..max as a signed 16-bit value
  AddressBaud,  // high byte a station address 1..255, low byte a baud position 0..5
  SensorCode,   // one of the sensor-type codes
  Guard,        // exactly the command's guard value (shared with the tool)
};

struct RegisterRow {
  uint16_t reg;
  const char* name;
  Source source;
  bool writable;
  Check check;
  int32_t min;
  int32_t max;
  uint16_t initial;  // for Stored registers; 0x0003, 0x0008, 0x0009 come from the start options
};

// Registers the model acts on, from the tool's parameter table.
inline const uint16_t kRegLiveTemperature = RegisterOf("temperature");
inline const uint16_t kRegAddressBaud = RegisterOf("address-baud");
inline const uint16_t kRegSensorCalibration = RegisterOf("sensor-calibration");
inline const uint16_t kRegStopBits = RegisterOf("stop-bits");
inline const uint16_t kRegParity = RegisterOf("parity");
inline const uint16_t kRegAutoSend = RegisterOf("auto-send");
inline const uint16_t kRegAutoSendInterval = RegisterOf("auto-send-interval");
inline const uint16_t kRegSetupMode = RegisterOf("setup-mode");
inline const uint16_t kRegId = RegisterOf("id");

// The error value of the temperature registers.
inline constexpr uint16_t kTemperatureError = 0xF800;

std::span<const RegisterRow> RegisterTable();
// The sensor-type codes the module knows.
std::span<const uint16_t> SensorCodes();
const RegisterRow* FindRegister(uint16_t reg);

// Whether a write of `value` passes the row's check (writability is tested separately).
bool ValueAllowed(const RegisterRow& row, uint16_t value);

}  // namespace tqm::sim
