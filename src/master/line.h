#pragma once
// The line under the master's exchange: a device or a network port that the exchange
// writes frames to and reads bytes from, with waits bounded by a deadline. Blocking by
// design (one master does one thing at a time on a port; a front end that must not block
// runs the exchange on a thread of its own); the waits go through the line itself, so a
// fake line on virtual time runs the exchange in tests without sleeping.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "serial/line_mode.h"

namespace tqm::master {

enum class StopSize : uint8_t { One, OneAndHalf, Two };

// The framing of the line: 8 data bits always (the module knows no other).
struct LinkSettings {
  int32_t baud = 9600;
  ParityKind parity = ParityKind::None;
  StopSize stop = StopSize::One;
  friend bool operator==(const LinkSettings&, const LinkSettings&) = default;
};

// "9600 8N1", "19200 8E1.5".
std::string Describe(const LinkSettings& line);

enum class LineFault : uint8_t {
  NotFound,          // no such device or host
  PermissionDenied,  // the user may not open it
  Busy,              // another program holds it
  SettingsRefused,   // the device cannot take the framing asked for
  Lost,              // the device or connection went away while open
  Other,
};

struct LineError {
  LineFault fault;
  std::string text;  // names the device and the reason: "/dev/ttyUSB0: permission denied ..."
};

// Microseconds on the line's own clock (steady, or virtual in tests).
using Micros = int64_t;

class IClock {
 public:
  virtual ~IClock() = default;
  virtual Micros Now() = 0;
  // Returns at `until` or later.
  virtual void SleepUntil(Micros until) = 0;
};

// The process's steady clock.
IClock& SteadyClock();

using ReadResult = std::variant<std::size_t, LineError>;

class ILine {
 public:
  virtual ~ILine() = default;
  virtual std::optional<LineError> Configure(const LinkSettings& settings) = 0;
  // Hands the bytes to the device (or the connection); does not wait for the line.
  virtual std::optional<LineError> Write(std::span<const uint8_t> bytes) = 0;
  // Waits until at least one byte has arrived or `deadline` has passed; 0 bytes means the
  // deadline passed.
  virtual ReadResult Read(std::span<uint8_t> buffer, Micros deadline) = 0;
  // Drops whatever has arrived and not been read.
  virtual void DiscardInput() = 0;
  // A network port adds its round trip to every answer.
  virtual bool IsNetwork() const { return false; }
  // The address of the Modbus TCP gateway the line reaches its modules through
  // ("cabinet-7:502"); empty for any other line. Such a gateway answers for a module it
  // cannot reach, with exception 0A (its line is down) or 0B (the module is silent).
  virtual std::string GatewayName() const { return {}; }
  // When the bytes the last Read handed over had all come off the wire, at the latest. The
  // time of the read itself unless the line knows better: one that takes a reply in one
  // piece can tell that its last character was in earlier than the read that took it, and
  // the line's silence before the next request counts from there.
  virtual Micros LastArrival() { return Clock().Now(); }
  // A descriptor that polls readable once bytes have arrived (or the device hung up), for a
  // caller that waits on many lines at once; -1 when the line has none.
  virtual int PollHandle() const { return -1; }
  virtual IClock& Clock() = 0;
};

}  // namespace tqm::master
