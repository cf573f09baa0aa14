#pragma once
// Request frames built from function, station and register, and the check of the module's
// reply: station, function, exception, length and CRC, with a typed result. Pure functions;
// the CRC comes from the one codec (protocol/codec.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/codec.h"

namespace tqm {

enum class Function : uint8_t {
  ReadRegisters = 0x03,  // read holding registers; the parameters read one
  WriteRegister = 0x06,  // write a single register; the module echoes the request
};

// The six bytes of a request before its CRC: station, function, register high and low,
// then the count (reads) or the value (writes), high byte first.
ByteArray RequestBody(uint8_t station, Function function, uint16_t reg, uint16_t count_or_value);

// Whole frames, CRC appended low byte first.
ByteArray ReadRequest(uint8_t station, uint16_t reg, uint16_t count = 1);
ByteArray WriteRequest(uint8_t station, uint16_t reg, uint16_t value);

// What a checked reply holds.
struct CheckedReply {
  uint16_t word;  // read: the register's value; write: the value echoed
  friend bool operator==(const CheckedReply&, const CheckedReply&) = default;
};

enum class ReplyFault : uint8_t {
  TooShort,       // fewer bytes than the smallest frame
  BadCrc,         // the CRC does not match
  WrongStation,   // another station answered
  WrongFunction,  // neither the request's function nor its exception
  Exception,      // the module refused the request with an exception code
  WrongLength,    // a well-formed frame of the wrong length or byte count
  WrongEcho,      // a write's echo names another register or value
};

struct ReplyProblem {
  ReplyFault fault;
  uint8_t exception_code = 0;  // Exception only
  std::string text;            // English: "exception 02 (illegal data address)"
};

using ReplyCheck = std::variant<CheckedReply, ReplyProblem>;

// Checks `reply` against the request it answers: for a read of one register, station,
// 03, byte count 2, two value bytes, CRC (7 bytes); for a write, the echo of the request
// (8 bytes). An exception reply (function | 0x80, code, CRC: 5 bytes) gives Exception.
// `value` is the written value (writes only; ignored for reads).
ReplyCheck CheckReply(std::span<const uint8_t> reply, uint8_t station, Function function,
                      uint16_t reg, uint16_t value = 0);

// The Modbus standard's name for an exception code: 0x02 -> "illegal data address";
// "unknown exception" for a code the standard does not name.
std::string_view ExceptionName(uint8_t code);

// The name of a reply fault: "bad CRC", "wrong station", ...
std::string_view ReplyFaultName(ReplyFault fault);

}  // namespace tqm
