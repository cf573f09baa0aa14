#include "sim/register_map.h"

#include <algorithm>
#include <array>

#include "protocol/guard_values.h"
#include "sim/line_settings.h"

namespace tqm::sim {
namespace {

// Sensor-type codes the module knows: PT100, PT1000, K, J, R, S, T, E, B, N and RES.
constexpr std::array<uint16_t, 11> kSensorCodes = {0x00, 0x01, 0x10, 0x11, 0x12, 0x13,
                                                   0x14, 0x15, 0x16, 0x17, 0x1E};

// Ranges follow the tool's panels: calibrations -12.8..12.7 in tenths, the DE times and the
// PWM prescaler 1~255 (a DE time of 0 is allowed, a prescaler of 0 would divide by zero),
// the automatic-sending interval at least 0.1 s (0 would flood the line).
// Registers from the tool's parameter table; 1 and 2 hold no parameter.
const RegisterRow kTable[] = {
    {RegisterOf("temperature"), "live temperature", Source::LiveTemperature, false, Check::None, 0,
     0, 0},
    {1, "reserved", Source::Reserved, false, Check::None, 0, 0, 0},
    {2, "reserved", Source::Reserved, false, Check::None, 0, 0, 0},
    {RegisterOf("address-baud"), "station address / baud position", Source::Stored, true,
     Check::AddressBaud, 0, 0, 0x0103},
    {RegisterOf("sensor-calibration"), "sensor calibration", Source::Stored, true, Check::Signed,
     -128, 127, 0},
    {RegisterOf("module-temperature"), "module temperature", Source::ModuleTemperature, false,
     Check::None, 0, 0, 0},
    {RegisterOf("cold-junction-calibration"), "cold-junction calibration", Source::Stored, true,
     Check::Signed, -128, 127, 0},
    {RegisterOf("sensor-type"), "sensor type", Source::Stored, true, Check::SensorCode, 0, 0,
     0x0000},
    {RegisterOf("stop-bits"), "stop bits position", Source::Stored, true, Check::Unsigned, 0, 2, 0},
    {RegisterOf("parity"), "parity position", Source::Stored, true, Check::Unsigned, 0, 2, 0},
    {RegisterOf("auto-send"), "automatic sending", Source::Stored, true, Check::Unsigned, 0, 1, 0},
    {RegisterOf("auto-send-interval"), "automatic sending interval", Source::Stored, true,
     Check::Unsigned, 1, 255, 10},
    {RegisterOf("auto-send-protocol"), "automatic sending protocol", Source::Stored, true,
     Check::Unsigned, 0, 2, 0},
    {RegisterOf("id"), "ID", Source::Stored, false, Check::None, 0, 0, 0x3A7C},
    {RegisterOf("restart"), "restart", Source::Restart, true, Check::Guard, 0, 0, 0},
    {RegisterOf("resistance"), "resistance", Source::Resistance, false, Check::None, 0, 0, 0},
    {RegisterOf("reset-comm"), "reset communication parameters", Source::ResetComm, true,
     Check::Guard, 0, 0, 0},
    {RegisterOf("setup-mode"), "setup mode", Source::Stored, true, Check::Unsigned, 0, 1, 0},
    {RegisterOf("de-level"), "DE level", Source::Stored, true, Check::Unsigned, 0, 4, 0},
    {RegisterOf("de-lead"), "DE lead time", Source::Stored, true, Check::Unsigned, 0, 255, 10},
    {RegisterOf("de-lag"), "DE lag time", Source::Stored, true, Check::Unsigned, 0, 255, 10},
    {RegisterOf("pwm-prescaler"), "PWM prescaler", Source::Stored, true, Check::Unsigned, 1, 255,
     8},
    {RegisterOf("pwm-value"), "PWM value", Source::Stored, true, Check::None, 0, 0, 0},
    {RegisterOf("pwm-upper"), "PWM upper limit temperature", Source::Stored, true, Check::None, 0,
     0, 1000},
    {RegisterOf("pwm-lower"), "PWM lower limit temperature", Source::Stored, true, Check::None, 0,
     0, 0},
};

}  // namespace

std::span<const RegisterRow> RegisterTable() {
  return kTable;
}

std::span<const uint16_t> SensorCodes() {
  return kSensorCodes;
}

const RegisterRow* FindRegister(uint16_t reg) {
  for (const auto& row : kTable) {
    if (row.reg == reg) return &row;
  }
  return nullptr;
}

bool ValueAllowed(const RegisterRow& row, uint16_t value) {
  switch (row.check) {
    case Check::None:
      return true;
    case Check::Unsigned:
      return value >= row.min && value <= row.max;
    case Check::Signed: {
      const auto s = static_cast<int16_t>(value);
      return s >= row.min && s <= row.max;
    }
    case Check::AddressBaud:
      // Station 0 is the broadcast address: a module holding it could not be told apart.
      return (value >> 8) != 0 && (value & 0xFF) < kBaudByPosition.size();
    case Check::SensorCode:
      return std::find(kSensorCodes.begin(), kSensorCodes.end(), value) != kSensorCodes.end();
    case Check::Guard:
      return value == (row.source == Source::Restart ? kRestartGuardValue : kResetGuardValue);
  }
  return false;
}

}  // namespace tqm::sim
