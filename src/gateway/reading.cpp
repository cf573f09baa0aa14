/*
 * Maps a module fault to a reading's status and to the name the request counters use, turns a
 * decoded value into a plain number, and writes a system-clock time as UTC text. These are pure
 * functions with no shared state.
 */
#include "gateway/reading.h"

#include <cstdio>
#include <ctime>

namespace tqm::gateway {

std::optional<ReadingStatus> StatusOf(master::ModuleFault fault) {
  switch (fault) {
    case master::ModuleFault::NoAnswer:
      return ReadingStatus::NoAnswer;
    case master::ModuleFault::Exception:
      return ReadingStatus::Exception;
    case master::ModuleFault::SensorFault:
      return ReadingStatus::SensorError;
    case master::ModuleFault::Corrupt:
    // Corrupt replies, read-backs that differ and refused values all become Corrupt readings,
    // while ResultName still counts them under separate names.
    case master::ModuleFault::ReadBackDiffers:
    case master::ModuleFault::BadValue:
      return ReadingStatus::Corrupt;
    case master::ModuleFault::Port:
      break;
  }
  return std::nullopt;
}

std::string_view ResultName(master::ModuleFault fault) {
  switch (fault) {
    case master::ModuleFault::BadValue:
      return "refused";
    case master::ModuleFault::NoAnswer:
      return "no-answer";
    case master::ModuleFault::Exception:
      return "exception";
    case master::ModuleFault::SensorFault:
      return "sensor-error";
    case master::ModuleFault::Corrupt:
      return "corrupt";
    case master::ModuleFault::Port:
      return "port";
    case master::ModuleFault::ReadBackDiffers:
      return "read-back-differs";
  }
  // Reached only for a value outside the enumerators, which is counted as corrupt.
  return "corrupt";
}

std::optional<double> NumberOf(const Value& value) {
  if (const auto* t = std::get_if<TenthsValue>(&value)) return t->tenths / 10.0;
  if (const auto* s = std::get_if<SignedValue>(&value)) return s->value;
  if (const auto* u = std::get_if<UnsignedValue>(&value)) return u->value;
  return std::nullopt;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point at) {
  // The seconds come from the floored milliseconds, so both parts agree; before the epoch the
  // remainder below is negative, e.g. -1.25 s floors to -2 s with -250 ms left, shifted to 750 so
  // the field stays three digits.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(at);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(ms));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[96];  // room for any int the compiler can imagine in each field
  const auto milli = (ms.time_since_epoch() % std::chrono::seconds(1)).count();
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(milli < 0 ? milli + 1000 : milli));
  return text;
}

}  // namespace tqm::gateway
