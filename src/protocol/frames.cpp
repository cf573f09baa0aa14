/*
 * Builds six-byte Modbus request bodies for functions 03 and 06, and checks a module's reply
 * against its request. CheckReply tests in a fixed order: minimum length, CRC, station, exception,
 * function, then the exact length and content for the function. It returns either the register
 * value or a ReplyProblem. The problem's text comes from ReplyFaultName or, for an exception, from
 * ExceptionName.
 */
#include "protocol/frames.h"

#include <cstdint>
#include <cstdio>

namespace tqm {
namespace {

constexpr std::size_t kExceptionSize = 5;   // station, function | 0x80, code, CRC
constexpr std::size_t kReadReplySize = 7;   // station, 03, byte count 2, value, CRC
constexpr std::size_t kWriteReplySize = 8;  // the echo of the request

// Two hex digits and the terminator fill the three characters.
std::string Hex2(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

ReplyProblem Problem(ReplyFault fault) {
  // The code is 0 for every fault that is not an exception.
  return {fault, 0, std::string(ReplyFaultName(fault))};
}

}  // namespace

// The register and the count or value go high byte first: reg 0x0102 with count 1 gives 01 02 00
// 01 after station and function.
ByteArray RequestBody(uint8_t station, Function function, uint16_t reg, uint16_t count_or_value) {
  return {station,
          static_cast<uint8_t>(function),
          static_cast<uint8_t>(reg >> 8),
          static_cast<uint8_t>(reg),
          static_cast<uint8_t>(count_or_value >> 8),
          static_cast<uint8_t>(count_or_value)};
}

ByteArray ReadRequest(uint8_t station, uint16_t reg, uint16_t count) {
  return WithCrc(RequestBody(station, Function::ReadRegisters, reg, count));
}

ByteArray WriteRequest(uint8_t station, uint16_t reg, uint16_t value) {
  return WithCrc(RequestBody(station, Function::WriteRegister, reg, value));
}

ReplyCheck CheckReply(std::span<const uint8_t> reply, uint8_t station, Function function,
                      uint16_t reg, uint16_t value) {
  // Under 5 bytes, not even an exception reply fits.
  if (reply.size() < kExceptionSize) return Problem(ReplyFault::TooShort);
  // The CRC first: a frame damaged on the line says nothing about station or function.
  if (!CheckCRC(reply, reply.size())) {
    return Problem(ReplyFault::BadCrc);
  }
  // The station must match exactly, so a request to station 0 passes only if the reply also
  // carries 0.
  if (reply[0] != station) return Problem(ReplyFault::WrongStation);
  const auto code = static_cast<uint8_t>(function);
  // The exception form sets bit 0x80 on the requested function, so 03 becomes 83. A code of 02
  // yields "exception 02 (illegal data address)".
  if (reply[1] == (code | 0x80)) {
    if (reply.size() != kExceptionSize) return Problem(ReplyFault::WrongLength);
    return ReplyProblem{
        ReplyFault::Exception, reply[2],
        "exception " + Hex2(reply[2]) + " (" + std::string(ExceptionName(reply[2])) + ")"};
  }
  if (reply[1] != code) return Problem(ReplyFault::WrongFunction);
  // A read reply holds exactly one register: 01 03 02 00 2A plus CRC gives 0x002A, which is 42.
  if (function == Function::ReadRegisters) {
    if (reply.size() != kReadReplySize || reply[2] != 2) return Problem(ReplyFault::WrongLength);
    return CheckedReply{static_cast<uint16_t>(reply[3] << 8 | reply[4])};
  }
  // Every function but ReadRegisters reaches this check: the reply must be the 8-byte copy of the
  // request.
  if (reply.size() != kWriteReplySize) return Problem(ReplyFault::WrongLength);
  const auto echoed_reg = static_cast<uint16_t>(reply[2] << 8 | reply[3]);
  const auto echoed_value = static_cast<uint16_t>(reply[4] << 8 | reply[5]);
  // Both the register and the value echoed must equal those requested.
  if (echoed_reg != reg || echoed_value != value) return Problem(ReplyFault::WrongEcho);
  return CheckedReply{echoed_value};
}

// Codes not listed here, such as 07, give "unknown exception".
std::string_view ExceptionName(uint8_t code) {
  switch (code) {
    case 0x01:
      return "illegal function";
    case 0x02:
      return "illegal data address";
    case 0x03:
      return "illegal data value";
    case 0x04:
      return "server device failure";
    case 0x05:
      return "acknowledge";
    case 0x06:
      return "server device busy";
    case 0x08:
      return "memory parity error";
    case 0x0A:
      return "gateway path unavailable";
    case 0x0B:
      return "gateway target device failed to respond";
    default:
      return "unknown exception";
  }
}

std::string_view ReplyFaultName(ReplyFault fault) {
  switch (fault) {
    case ReplyFault::TooShort:
      return "reply too short";
    case ReplyFault::BadCrc:
      return "bad CRC";
    case ReplyFault::WrongStation:
      return "reply from another station";
    case ReplyFault::WrongFunction:
      return "reply with another function";
    case ReplyFault::Exception:
      return "exception reply";
    case ReplyFault::WrongLength:
      return "reply of the wrong length";
    case ReplyFault::WrongEcho:
      return "write echo does not match the request";
  }
  // Reached only for a value outside the listed faults.
  return "unknown fault";
}

}  // namespace tqm
