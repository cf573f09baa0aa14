#include "sim/sim_module.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/register_map.h"

namespace tqm::sim {
namespace {

constexpr uint8_t kReadFunction = 0x03;
constexpr uint8_t kWriteFunction = 0x06;
constexpr std::size_t kRequestLength = 8;
// The Modbus limit for one read: 125 registers fill the 250-byte data of a reply.
constexpr uint16_t kMaxReadCount = 125;

uint16_t Word(std::span<const uint8_t> frame, std::size_t at) {
  return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// A slow sine: deterministic, so a test can tell the value at any time, and small enough
// that the reading stays plausible for a sensor sitting in a room.
long Wander(uint64_t nowMs, double amplitude, double periodMs) {
  const double phase = 2.0 * std::numbers::pi * static_cast<double>(nowMs % 3'600'000) / periodMs;
  return std::lround(amplitude * std::sin(phase));
}

int16_t ClampToInt16(long v) {
  return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

SimModule::SimModule(const ModuleConfig& config) : config_(config) {
  for (const auto& row : RegisterTable()) {
    if (row.source == Source::Stored) stored_[row.reg] = row.initial;
  }
  for (const auto& [reg, value] : config.startValues) {
    if (stored_.contains(reg)) stored_[reg] = value;
  }
  const auto position = BaudPosition(config.line.baud);
  if (!position) offListBaud_ = config.line.baud;
  stored_[kRegAddressBaud] = static_cast<uint16_t>(config.address << 8 | position.value_or(0xFF));
  stored_[kRegStopBits] = static_cast<uint16_t>(config.line.stop);
  stored_[kRegParity] = static_cast<uint16_t>(config.line.parity);
  PowerUp(0);
}

uint8_t SimModule::Address() const {
  return static_cast<uint8_t>(stored_.at(kRegAddressBaud) >> 8);
}

LineSettings SimModule::Line() const {
  // Writes are checked against the register table, so every stored position is in range.
  LineSettings line;
  line.baud = offListBaud_ ? *offListBaud_ : kBaudByPosition[stored_.at(kRegAddressBaud) & 0xFF];
  line.parity = static_cast<Parity>(stored_.at(kRegParity));
  line.stop = static_cast<StopBits>(stored_.at(kRegStopBits));
  return line;
}

int16_t SimModule::LiveTemperature(uint64_t nowMs) const {
  const long drift = config_.drift ? Wander(nowMs, 5.0, 60'000.0) : 0;
  return ClampToInt16(config_.temperatureTenths + drift);
}

std::optional<uint16_t> SimModule::ReadRegister(uint16_t reg, uint64_t nowMs) const {
  const RegisterRow* row = FindRegister(reg);
  if (!row) return std::nullopt;
  switch (row->source) {
    case Source::Stored:
      return stored_.at(reg);
    case Source::LiveTemperature: {
      if (config_.errorTemperature) return kTemperatureError;
      // The module reports what it measures corrected by its sensor calibration.
      const auto offset = static_cast<int16_t>(stored_.at(kRegSensorCalibration));
      return static_cast<uint16_t>(ClampToInt16(LiveTemperature(nowMs) + offset));
    }
    case Source::ModuleTemperature: {
      const long drift = config_.drift ? Wander(nowMs, 3.0, 90'000.0) : 0;
      return static_cast<uint16_t>(ClampToInt16(275 + drift));
    }
    case Source::Resistance: {
      // A PT100 (0.385 ohm per degree); an open sensor reads as the largest value.
      if (config_.errorTemperature) return 0xFFFF;
      const long tenthsOhm = 1000 + std::lround(LiveTemperature(nowMs) * 0.385);
      return static_cast<uint16_t>(std::clamp<long>(tenthsOhm, 0, 0xFFFF));
    }
    case Source::Restart:
    case Source::ResetComm:
    case Source::Reserved:
      return 0;
  }
  return std::nullopt;
}

Outcome SimModule::HandleRequest(std::span<const uint8_t> frame, uint64_t nowMs) {
  if (frame.size() < 4 || frame.size() > INT16_MAX ||
      !CheckCRC(frame, static_cast<int16_t>(frame.size()))) {
    return {std::nullopt, Line()};
  }
  // Station 0 reaches every module, and the module answers it as it answers its own address:
  // the tool's search probe relies on that.
  if (frame[0] != 0 && frame[0] != Address()) return {std::nullopt, Line()};
  const uint8_t function = frame[1];
  if (function != kReadFunction && function != kWriteFunction) {
    return Exception(function, ExceptionCode::IllegalFunction);
  }
  if (frame.size() != kRequestLength) return Exception(function, ExceptionCode::IllegalDataValue);
  if (function == kReadFunction) return Read(function, Word(frame, 2), Word(frame, 4), nowMs);
  return Write(frame, Word(frame, 2), Word(frame, 4), nowMs);
}

Outcome SimModule::Exception(uint8_t function, ExceptionCode code) const {
  return {WithCrc({Address(), static_cast<uint8_t>(function | 0x80), static_cast<uint8_t>(code)}),
          Line()};
}

Outcome SimModule::Read(uint8_t function, uint16_t start, uint16_t count, uint64_t nowMs) const {
  if (count == 0 || count > kMaxReadCount) {
    return Exception(function, ExceptionCode::IllegalDataValue);
  }
  ByteArray reply = {Address(), function, static_cast<uint8_t>(count * 2)};
  for (uint32_t reg = start; reg < uint32_t{start} + count; ++reg) {
    const auto value =
        reg <= 0xFFFF ? ReadRegister(static_cast<uint16_t>(reg), nowMs) : std::nullopt;
    if (!value) return Exception(function, ExceptionCode::IllegalDataAddress);
    reply.push_back(static_cast<uint8_t>(*value >> 8));
    reply.push_back(static_cast<uint8_t>(*value & 0xFF));
  }
  return {WithCrc(std::move(reply)), Line()};
}

Outcome SimModule::Write(std::span<const uint8_t> frame, uint16_t reg, uint16_t value,
                         uint64_t nowMs) {
  const uint8_t function = frame[1];
  const RegisterRow* row = FindRegister(reg);
  if (!row || !row->writable) return Exception(function, ExceptionCode::IllegalDataAddress);
  if (!ValueAllowed(*row, value)) return Exception(function, ExceptionCode::IllegalDataValue);
  // The reset only works within the window after power-up (so that a module whose settings
  // are unknown can be recovered by powering it up, but a running line cannot be reset by a
  // stray write). Outside it the module says so instead of echoing: an echo would tell the
  // tool "reset done" when nothing happened.
  if (row->source == Source::ResetComm && nowMs - poweredUpAt_ > kResetWindowMs) {
    return Exception(function, ExceptionCode::DeviceFailure);
  }

  // The echo carries the module's address and goes out at the settings in force now.
  ByteArray echo(frame.begin(), frame.end() - 2);
  echo[0] = Address();
  Outcome outcome{WithCrc(std::move(echo)), Line()};

  if (config_.ignoreWrites) return outcome;
  switch (row->source) {
    case Source::Stored:
      stored_[reg] = value;
      if (reg == kRegAddressBaud) offListBaud_.reset();
      if (reg == kRegAutoSend) {
        if (value == 0) {
          nextAutoSend_.reset();
        } else if (!nextAutoSend_) {
          ScheduleAutoSend(nowMs);
        }
      } else if (reg == kRegAutoSendInterval && nextAutoSend_) {
        ScheduleAutoSend(nowMs);
      }
      break;
    case Source::Restart:
      PowerUp(nowMs);
      break;
    case Source::ResetComm:
      offListBaud_.reset();
      stored_[kRegAddressBaud] = static_cast<uint16_t>(1 << 8 | *BaudPosition(9600));
      stored_[kRegStopBits] = static_cast<uint16_t>(StopBits::One);
      stored_[kRegParity] = static_cast<uint16_t>(Parity::None);
      break;
    default:
      break;
  }
  return outcome;
}

void SimModule::PowerUp(uint64_t nowMs) {
  poweredUpAt_ = nowMs;
  // Setup mode is not kept across a restart; the stored settings are.
  stored_[kRegSetupMode] = 0;
  nextAutoSend_.reset();
  if (stored_.at(kRegAutoSend) != 0) ScheduleAutoSend(nowMs);
}

void SimModule::ScheduleAutoSend(uint64_t nowMs) {
  nextAutoSend_ = nowMs + uint64_t{stored_.at(kRegAutoSendInterval)} * 100;
}

std::optional<ByteArray> SimModule::TakeAutoSend(uint64_t nowMs) {
  if (!nextAutoSend_ || nowMs < *nextAutoSend_) return std::nullopt;
  const uint64_t interval = uint64_t{stored_.at(kRegAutoSendInterval)} * 100;
  *nextAutoSend_ += interval;
  // After a long stall the module sends one frame, not the backlog.
  if (*nextAutoSend_ <= nowMs) *nextAutoSend_ = nowMs + interval;
  const auto value = *ReadRegister(kRegLiveTemperature, nowMs);
  return WithCrc({Address(), kReadFunction, 0x02, static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value & 0xFF)});
}

}  // namespace tqm::sim
