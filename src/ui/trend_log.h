#pragma once
// One trend reading as the log keeps it: how a reply (or its absence) is classified, and
// the CSV row it becomes. Pure functions; the file itself is behind ILogFile.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/wall_clock.h"
#include "protocol/codec.h"
#include "protocol/parameters.h"
#include "protocol/read_status.h"

namespace tqm {

using TrendStatus = ReadStatus;

struct TrendSample {
  WallTime time;  // when the request went out
  uint8_t station = 0;
  TrendStatus status = TrendStatus::NoAnswer;
  std::optional<int32_t> tenths;  // the value in tenths of a degree, Ok only
  uint8_t exception_code = 0;     // Exception only
  ByteArray reply;                // the bytes taken, empty for NoAnswer
};

// What `reply` says to a read of `param` from `station` (0: whichever station answers a
// broadcast). The caller fills in time.
TrendSample ClassifyReply(std::span<const uint8_t> reply, uint8_t station, const Parameter& param);

// The first row: column names, the value's column named after the quantity read
// ("temperature_C", "module-temperature_C"). Rows end in CR LF, as RFC 4180 writes them.
std::string CsvHeader(std::string_view parameter_id);
// time (ISO 8601 local with offset), station, value in °C with '.' (empty when none),
// status, the reply in hex (empty when none).
std::string CsvRow(const TrendSample& sample);

// A log file that is written row by row; each Append reaches the operating system before
// it returns, so a crash loses nothing already appended.
class ILogFile {
 public:
  virtual ~ILogFile() = default;
  // The reason the line could not be written, or nothing when it was.
  virtual std::optional<std::string> Append(std::string_view line) = 0;
  virtual std::string Name() const = 0;
};

}  // namespace tqm
