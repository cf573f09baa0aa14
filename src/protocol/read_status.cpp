/*
 * Turns each read status into its fixed English word; only an exception adds its code, as two
 * upper-case hex digits.
 */
#include "protocol/read_status.h"

#include <cstdio>

namespace tqm {

std::string StatusText(ReadStatus status, uint8_t exception_code) {
  switch (status) {
    case ReadStatus::Ok:
      return "ok";
    case ReadStatus::NoAnswer:
      return "no-answer";
    case ReadStatus::Corrupt:
      return "corrupt";
    case ReadStatus::Exception: {
      char text[16];
      std::snprintf(text, sizeof text, "exception %02X", exception_code);
      return text;
    }
    case ReadStatus::SensorError:
      return "sensor-error";
  }
  // Reached only for a value outside the enumeration, which is then named as corrupt.
  return "corrupt";
}

}  // namespace tqm
