// read and set: parameters by name on one port.

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/session.h"
#include "master/value_json.h"

namespace tqm::cli {
namespace {

// Codes after which talking on is pointless: the module or the port is not there.
bool Stops(ExitCode code) {
  // A NoAnswer, Corrupt or PortUnavailable failure ends the loop; other failures, such as a
  // refused value, let the remaining parameters go on.
  return code == ExitCode::NoAnswer || code == ExitCode::Corrupt ||
         code == ExitCode::PortUnavailable;
}

// One PARAM=VALUE argument after parsing: the table entry it names and the typed value to write.
struct Assignment {
  const Parameter* param;
  Value value;
};

// All-or-nothing: the first bad argument fails the whole list, so nothing is written when any
// argument is wrong. Splitting happens at the first '=', so "a=b=c" gives the name "a" and the
// value "b=c".
std::variant<std::vector<Assignment>, Failure> ParseAssignments(
    const std::vector<std::string>& args) {
  std::vector<Assignment> out;
  for (const std::string& arg : args) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      return Failure{ExitCode::Usage, "\"" + arg + "\" is not PARAM=VALUE"};
    }
    const std::string name = arg.substr(0, eq);
    const Parameter* param = FindParameter(name);
    if (!param) {
      return Failure{ExitCode::Usage,
                     "unknown parameter \"" + name + "\" (tqm26-cli --help lists them)"};
    }
    // Read-only parameters are refused here, before the port is opened.
    if (!param->writable) return Failure{ExitCode::Usage, name + " cannot be written"};
    const ParseResult parsed = ParseValue(*param, arg.substr(eq + 1));
    if (const auto* refusal = std::get_if<ValueRefusal>(&parsed)) {
      return Failure{ExitCode::Usage, refusal->text};
    }
    out.push_back({param, std::get<Value>(parsed)});
  }
  return out;
}

// A failure before any value: a message, and with --json still one object on stdout, so a
// script that parses it always has something to parse.
ExitCode Report(const Failure& failure, const Options& options, Streams io) {
  // The message always goes to stderr; JSON mode adds the object on stdout too.
  io.err << "tqm26-cli: " << failure.text << "\n";
  if (options.json) {
    io.out << nlohmann::ordered_json{{"error", failure.text}, {"exit_code", AsInt(failure.code)}}
                  .dump(2)
           << "\n";
  }
  return failure.code;
}

}  // namespace

// Reads the named parameters one by one and prints each value, or one JSON document holding all of
// them with the exit code.
ExitCode RunRead(const Options& options, Streams io) {
  const auto params = ReadableParameters(options.args);
  // Unknown names fail before the port is opened, so no traffic is sent.
  if (const auto* failure = std::get_if<Failure>(&params)) return Report(*failure, options, io);
  FrameLogger logger(io.err, options.verbose);
  PortSession session(PortName(options), options, logger, kDefaultRetries);
  if (auto failure = session.Open()) return Report(*failure, options, io);

  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  ExitCode code = ExitCode::Done;
  for (const Parameter* param : std::get<std::vector<const Parameter*>>(params)) {
    const auto got = session.Read(*param);
    if (const auto* failure = std::get_if<Failure>(&got)) {
      // The first failure's code becomes the exit code, even if later reads succeed.
      if (code == ExitCode::Done) code = failure->code;
      values[std::string(param->id)] = {{"error", failure->text},
                                        {"exit_code", AsInt(failure->code)}};
      if (!options.json) io.err << "tqm26-cli: " << failure->text << "\n";
      // Example: a refused value records an error and moves on to the next parameter; NoAnswer
      // records it and stops, leaving the rest unread and absent from the output.
      if (Stops(failure->code)) break;
      continue;
    }
    const Value& value = std::get<Value>(got);
    values[std::string(param->id)] = {{"value", JsonOf(*param, value)},
                                      {"unit", std::string(param->unit)},
                                      {"text", FormatValue(*param, value)}};
    if (!options.json) io.out << param->id << ": " << FormatValue(*param, value) << "\n";
  }
  if (options.json) {
    // In JSON mode the document is printed even after a failure, with whatever values were
    // gathered.
    const nlohmann::ordered_json doc = {{"port", session.Label()},
                                        {"line", Describe(session.Link().Settings())},
                                        {"station", session.Module().Station()},
                                        {"parameters", values},
                                        {"exit_code", AsInt(code)}};
    io.out << doc.dump(2) << "\n";
  }
  return code;
}

// Writes each assignment in command-line order and reports whether its value was read back.
ExitCode RunSet(const Options& options, Streams io) {
  const auto parsed = ParseAssignments(options.args);
  if (const auto* failure = std::get_if<Failure>(&parsed)) return Report(*failure, options, io);
  FrameLogger logger(io.err, options.verbose);
  PortSession session(PortName(options), options, logger, kDefaultRetries);
  if (auto failure = session.Open()) return Report(*failure, options, io);

  nlohmann::ordered_json results = nlohmann::ordered_json::object();
  ExitCode code = ExitCode::Done;
  for (const Assignment& a : std::get<std::vector<Assignment>>(parsed)) {
    const std::string id(a.param->id);
    const auto outcome = session.Write(*a.param, a.value);
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
      if (code == ExitCode::Done) code = failure->code;
      results[id] = {{"error", failure->text}, {"exit_code", AsInt(failure->code)}};
      if (!options.json) io.err << "tqm26-cli: " << failure->text << "\n";
      // Once the module or port is gone, later writes are not attempted.
      if (Stops(failure->code)) break;
      continue;
    }
    const auto& done = std::get<WriteOutcome>(outcome);
    // Action parameters carry no value to show: the text is "done" and JSON records written as
    // null.
    const std::string text =
        a.param->type == ValueType::Action ? "done" : FormatValue(*a.param, a.value);
    results[id] = {{"written", a.param->type == ValueType::Action ? nlohmann::ordered_json(nullptr)
                                                                  : JsonOf(*a.param, a.value)},
                   {"verified", done.read_back.has_value()}};
    if (!options.json) {
      io.out << id << ": " << text
             << (done.read_back ? " (read back)" : " (a command: nothing to read back)") << "\n";
    }
    // After a write that changes the link, the session's station and line settings are printed so
    // the user knows where the module now answers; station 0 leaves the station out.
    if (ChangesLink(*a.param) && !options.json) {
      const uint8_t station = session.Module().Station();
      io.out << "  the module now answers"
             << (station != 0 ? " as station " + std::to_string(station) : std::string()) << " at "
             << Describe(session.Link().Settings()) << "\n";
    }
  }
  if (options.json) {
    const nlohmann::ordered_json doc = {{"port", session.Label()},
                                        {"line", Describe(session.Link().Settings())},
                                        {"station", session.Module().Station()},
                                        {"parameters", results},
                                        {"exit_code", AsInt(code)}};
    io.out << doc.dump(2) << "\n";
  }
  return code;
}

}  // namespace tqm::cli
