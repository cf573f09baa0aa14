// watch: the same parameters read again and again, one row per round with its time; a
// failed read is a row with its reason, and the port is opened again after it went away.

#include <chrono>
#include <fstream>
#include <thread>

#include "cli/commands.h"
#include "cli/session.h"
#include "master/value_json.h"

namespace tqm::cli {
namespace {

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string Csv(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The value as a spreadsheet takes it: numbers without their unit (the unit is in the
// column's name), entries by name.
std::string CsvValue(const Parameter& param, const Value& value) {
  const nlohmann::ordered_json j = JsonOf(param, value);
  return j.is_string() ? j.get<std::string>() : j.dump();
}

std::string ColumnName(const Parameter& param) {
  if (param.unit.empty()) return std::string(param.id);
  return std::string(param.id) + " (" + std::string(param.unit) + ")";
}

}  // namespace

ExitCode RunWatch(const Options& options, Streams io) {
  const auto parsed = ReadableParameters(options.args);
  if (const auto* failure = std::get_if<Failure>(&parsed)) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }
  const auto& params = std::get<std::vector<const Parameter*>>(parsed);
  std::ofstream csv;
  if (!options.csv.empty()) {
    csv.open(options.csv, std::ios::out | std::ios::trunc);
    if (!csv) {
      io.err << "tqm26-cli: cannot write " << options.csv << "\n";
      return ExitCode::Usage;
    }
    csv << "time";
    for (const Parameter* p : params) csv << "," << Csv(ColumnName(*p));
    csv << ",error\n" << std::flush;
  }

  FrameLogger logger(io.err, options.verbose);
  PortSession session(PortName(options), options, logger, kDefaultRetries);
  // A port missing from the start is a usage matter the user must fix first; one that goes
  // away later is a row like any failed read.
  if (auto failure = session.Open()) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }

  using clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<clock::duration>(
      std::chrono::duration<double>(*options.interval_s));
  auto next = clock::now();
  ExitCode last = ExitCode::Done;
  for (long row = 0; !options.count || row < *options.count; ++row) {
    std::this_thread::sleep_until(next);
    next += interval;
    const std::string time = IsoTimestamp(std::chrono::system_clock::now());
    std::string text = time;
    std::string csv_row = time;
    std::string errors;
    ExitCode row_code = ExitCode::Done;
    if (!session.IsOpen()) {
      if (auto failure = session.Open()) {
        row_code = failure->code;
        errors = failure->text;
      }
    }
    for (const Parameter* p : params) {
      if (!session.IsOpen()) {
        csv_row += ",";
        continue;
      }
      const auto got = session.Read(*p);
      if (const auto* failure = std::get_if<Failure>(&got)) {
        if (row_code == ExitCode::Done) row_code = failure->code;
        if (!errors.empty()) errors += "; ";
        errors += failure->text;
        csv_row += ",";
        text += "  " + std::string(p->id) + "=?";
        if (failure->code == ExitCode::PortUnavailable) session.Close();
        continue;
      }
      const Value& value = std::get<Value>(got);
      csv_row += "," + Csv(CsvValue(*p, value));
      text += "  " + std::string(p->id) + "=" + FormatValue(*p, value);
    }
    if (!errors.empty()) {
      text += "  error: " + errors;
      last = row_code;
    }
    csv_row += "," + Csv(errors);
    io.out << text << "\n" << std::flush;
    if (csv.is_open()) csv << csv_row << "\n" << std::flush;
  }
  return last;
}

}  // namespace tqm::cli
