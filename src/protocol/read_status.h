#pragma once
// What became of one read of a parameter, named the same wherever readings are kept or
// sent on (the trend window's CSV log, the gateway's MQTT payloads).

#include <cstdint>
#include <string>

namespace tqm {

enum class ReadStatus : uint8_t {
  Ok,           // a value
  NoAnswer,     // nothing came within the exchange's time
  Corrupt,      // bytes came that are no answer to the request (CRC, length, garbage)
  Exception,    // the module refused the request with an exception code
  SensorError,  // the module answered its fault word (F8 00): no sensor value
};

// "ok", "no-answer", "corrupt", "exception 02", "sensor-error".
std::string StatusText(ReadStatus status, uint8_t exception_code = 0);

}  // namespace tqm
