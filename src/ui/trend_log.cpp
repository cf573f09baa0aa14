/*
 * Classifies a read's reply into a trend sample and turns samples into CSV rows. ClassifyReply
 * checks the frame against the expected station, the read-registers function and the parameter's
 * register, then decodes its word; a failure at either stage becomes a status with no value, and
 * the raw bytes are kept in every case. CsvRow writes one line in CsvHeader's column order.
 */
#include "ui/trend_log.h"

#include <cstdio>
#include <variant>

#include "protocol/frames.h"
#include "ui/reply_display.h"
#include "ui/time_text.h"

namespace tqm {

TrendSample ClassifyReply(std::span<const uint8_t> reply, uint8_t station, const Parameter& param) {
  TrendSample sample;
  sample.station = station;
  sample.reply.assign(reply.begin(), reply.end());
  // A broadcast read is answered by whichever module listens; its own station is the one.
  const uint8_t expected = station == 0 && !reply.empty() ? reply[0] : station;
  const ReplyCheck check = CheckReply(reply, expected, Function::ReadRegisters, param.reg);
  if (const auto* problem = std::get_if<ReplyProblem>(&check)) {
    // An exception reply is reported as such; every other failed check counts as Corrupt.
    sample.status =
        problem->fault == ReplyFault::Exception ? TrendStatus::Exception : TrendStatus::Corrupt;
    sample.exception_code = problem->exception_code;
    return sample;
  }
  const DecodeResult value = DecodeWord(param, std::get<CheckedReply>(check).word);
  // Only a tenths value is Ok; any other decoded value, or a decode error other than a sensor
  // fault, is Corrupt.
  if (const auto* tenths = std::get_if<Value>(&value)) {
    if (const auto* t = std::get_if<TenthsValue>(tenths)) {
      sample.status = TrendStatus::Ok;
      sample.tenths = t->tenths;
      return sample;
    }
  }
  const auto* error = std::get_if<DecodeError>(&value);
  sample.status = error && error->fault == DecodeFault::SensorFault ? TrendStatus::SensorError
                                                                    : TrendStatus::Corrupt;
  return sample;
}

std::string CsvHeader(std::string_view parameter_id) {
  return "time,station," + std::string(parameter_id) + "_C,status,reply\r\n";
}

std::string CsvRow(const TrendSample& sample) {
  std::string row = FormatIso8601(sample.time);
  row += ',';
  row += std::to_string(sample.station);
  row += ',';
  // Empty fields keep every row at five columns when there is no value or no reply.
  if (sample.tenths) row += FormatTenths(*sample.tenths, '.');
  row += ',';
  row += StatusText(sample.status, sample.exception_code);
  row += ',';
  if (!sample.reply.empty()) row += GetHEXString(sample.reply);
  row += "\r\n";
  return row;
}

}  // namespace tqm
