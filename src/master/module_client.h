#pragma once
// The module's parameters over one exchange: a typed read, and a write verified by
// reading it back, at the line settings and station the write leads to (a new station
// address and rate, parity or stop bits take effect after the module's echo). Failures
// name their kind, which each front end maps to its own report (an exit code, a status).
//
// Many modules restart after a change of their line settings and are silent meanwhile,
// some before their echo is out. So after such a write a reply, silence or a damaged reply
// are all taken, and the module is asked at its new settings again and again for a bounded
// time; only when it never answers there is it asked once at the old ones, to tell a change
// that was not taken from a module that is gone.

#include <cstdint>
#include <string>
#include <variant>

#include "master/exchange.h"
#include "protocol/parameters.h"

namespace tqm::master {

enum class ModuleFault : uint8_t {
  BadValue,         // the value cannot be written (out of range, wrong kind); nothing sent
  NoAnswer,         // no reply within the timeout and its retries
  Exception,        // the module refused the request
  SensorFault,      // the module answered that the value is not there (a sensor error)
  Corrupt,          // a damaged reply, or a code the parameter table does not know
  Port,             // the port failed or cannot follow a change of line settings
  ReadBackDiffers,  // a value written reads back as something else
};

struct ModuleFailure {
  ModuleFault fault;
  std::string text;
};

ModuleFault FaultOf(ExchangeFault fault);

// The value of `param` in an exchange's result: its failure, or the reply decoded (a
// sensor fault or a code the table does not know is a failure too).
std::variant<Value, ModuleFailure> ValueOf(const Parameter& param, const ExchangeResult& result);

// The line settings named by the module's parity and stop-bits entry codes and by the
// baud entries (the parameter table's lists, in their order).
ParityKind ParityOfCode(uint16_t code);
StopSize StopOfCode(uint16_t code);
int32_t BaudOfPosition(uint8_t position);  // 0 when the table has no such position

// Whether writing `param` changes the line it is reached on (address-baud, parity,
// stop-bits, reset-comm).
bool ChangesLink(const Parameter& param);

// How long a module may take after a change of its line settings before it answers at the
// new ones.
inline constexpr int kLinkChangeProbeMs = 2000;

struct WriteOutcome {
  std::optional<Value> read_back;  // none for a command (not readable)
};

class ModuleClient {
 public:
  ModuleClient(Exchange& exchange, uint8_t station, int probe_ms = kLinkChangeProbeMs)
      : exchange_(exchange), station_(station), probe_ms_(probe_ms) {}

  std::variant<Value, ModuleFailure> Read(const Parameter& param);
  // Writes `value`; then, for a readable parameter, reads it back and compares
  // (ReadBackDiffers when it differs).
  std::variant<WriteOutcome, ModuleFailure> Write(const Parameter& param, const Value& value);

  uint8_t Station() const { return station_; }
  const LinkSettings& Line() const { return exchange_.Settings(); }

 private:
  // After a write that moves the module to `line` and `station`: follows it there and
  // reads back.
  std::variant<WriteOutcome, ModuleFailure> FollowLinkChange(const Parameter& param,
                                                             const Value& value,
                                                             const LinkSettings& line,
                                                             uint8_t station);

  Exchange& exchange_;
  uint8_t station_;
  int probe_ms_;
};

}  // namespace tqm::master
