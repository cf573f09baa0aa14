// dump and apply: a module's settings as a JSON profile, and a profile written back to one
// or many modules (ports in parallel), each value verified by reading it back.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "cli/profile.h"
#include "cli/session.h"
#include "cli/value_json.h"

namespace tqm::cli {
namespace {

bool Stops(ExitCode code) {
  return code == ExitCode::NoAnswer || code == ExitCode::Corrupt ||
         code == ExitCode::PortUnavailable;
}

using Setting = ProfileSetting;

// The writable settings of the profile file at `path`, in the order they are applied: the
// line's own settings last (after them the module answers at another address, rate or
// framing), the station address and rate very last. Read-only entries (a dump has them) are
// skipped.
std::variant<std::vector<Setting>, Failure> ReadProfile(const std::string& path,
                                                        std::vector<std::string>& skipped) {
  std::ifstream file(path);
  if (!file) return Failure{ExitCode::Usage, path + ": cannot be read"};
  std::stringstream text;
  text << file.rdbuf();
  ParsedProfile parsed = ParseProfile(text.str());
  if (const auto* refusal = std::get_if<ProfileRefusal>(&parsed)) {
    return Failure{ExitCode::Usage, path + ": " + refusal->text};
  }
  Profile& profile = std::get<Profile>(parsed);
  skipped = std::move(profile.skipped);
  std::vector<Setting> plain, link;
  for (Setting& s : profile.settings) (ChangesLink(*s.param) ? link : plain).push_back(s);
  std::stable_sort(link.begin(), link.end(), [](const Setting& a, const Setting& b) {
    return (a.param->type != ValueType::AddressBaud) && (b.param->type == ValueType::AddressBaud);
  });
  plain.insert(plain.end(), link.begin(), link.end());
  return plain;
}

struct ApplyResult {
  std::string label;
  ExitCode code = ExitCode::Done;
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  std::vector<std::string> lines;
};

void ApplyTo(const std::string& port, const std::vector<Setting>& settings, const Options& options,
             FrameLogger& logger, ApplyResult& result) {
  PortSession session(port, options, logger, kDefaultRetries);
  result.label = port;
  if (auto failure = session.Open()) {
    result.code = failure->code;
    result.lines.push_back("error: " + failure->text);
    result.report["error"] = failure->text;
    return;
  }
  result.label = session.Label();
  for (const Setting& s : settings) {
    const std::string id(s.param->id);
    const std::string wanted = FormatValue(*s.param, s.value);
    const auto before = session.Read(*s.param);
    if (const auto* failure = std::get_if<Failure>(&before)) {
      if (result.code == ExitCode::Done) result.code = failure->code;
      result.report[id] = {{"error", failure->text}};
      result.lines.push_back(id + ": error: " + failure->text);
      if (Stops(failure->code)) return;
      continue;
    }
    const Value& old = std::get<Value>(before);
    if (old == s.value) {
      result.report[id] = {{"status", "unchanged"}, {"value", JsonOf(*s.param, old)}};
      result.lines.push_back(id + ": " + wanted + " (unchanged)");
      continue;
    }
    const auto written = session.Write(*s.param, s.value);
    if (const auto* failure = std::get_if<Failure>(&written)) {
      if (result.code == ExitCode::Done) result.code = failure->code;
      result.report[id] = {{"error", failure->text}};
      result.lines.push_back(id + ": error: " + failure->text);
      if (Stops(failure->code)) return;
      continue;
    }
    result.report[id] = {
        {"status", "changed"}, {"from", JsonOf(*s.param, old)}, {"to", JsonOf(*s.param, s.value)}};
    result.lines.push_back(id + ": " + FormatValue(*s.param, old) + " -> " + wanted +
                           " (changed, read back)");
  }
}

}  // namespace

ExitCode RunDump(const Options& options, Streams io) {
  FrameLogger logger(io.err, options.verbose);
  PortSession session(PortName(options), options, logger, kDefaultRetries);
  if (auto failure = session.Open()) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (const Parameter& param : Parameters()) {
    if (!param.readable) continue;
    const auto got = session.Read(param);
    if (const auto* failure = std::get_if<Failure>(&got)) {
      // A profile with holes would look complete: better none at all.
      io.err << "tqm26-cli: " << failure->text << "\n";
      if (failure->code == ExitCode::Exception && param.fault_word) continue;  // a live value
      return failure->code;
    }
    values[std::string(param.id)] = JsonOf(param, std::get<Value>(got));
  }
  const nlohmann::ordered_json doc = {{kProfileFormatKey, kProfileFormatVersion},
                                      {"read_at", IsoTimestamp(std::chrono::system_clock::now())},
                                      {"port", session.Label()},
                                      {"line", Describe(session.Link().Settings())},
                                      {"station", session.Module().Station()},
                                      {"parameters", values}};
  io.out << doc.dump(2) << "\n";
  return ExitCode::Done;
}

ExitCode RunApply(const Options& options, Streams io) {
  std::vector<std::string> skipped;
  const auto profile = ReadProfile(options.args.front(), skipped);
  if (const auto* failure = std::get_if<Failure>(&profile)) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }
  const auto& settings = std::get<std::vector<Setting>>(profile);
  std::vector<std::string> ports = options.ports;
  if (ports.empty()) ports.push_back(PortName(options));

  FrameLogger logger(io.err, options.verbose);
  std::vector<ApplyResult> results(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    threads.emplace_back([&, i] { ApplyTo(ports[i], settings, options, logger, results[i]); });
  }
  for (std::thread& t : threads) t.join();

  ExitCode code = ExitCode::Done;
  nlohmann::ordered_json doc = {{"skipped_read_only", skipped},
                                {"ports", nlohmann::ordered_json::object()}};
  for (const ApplyResult& r : results) {
    if (code == ExitCode::Done) code = r.code;
    doc["ports"][r.label] = r.report;
    if (options.json) continue;
    io.out << r.label << ":\n";
    for (const std::string& line : r.lines) io.out << "  " << line << "\n";
  }
  if (options.json) {
    doc["exit_code"] = AsInt(code);
    io.out << doc.dump(2) << "\n";
  } else if (!skipped.empty()) {
    std::string names;
    for (const std::string& s : skipped) names += (names.empty() ? "" : ", ") + s;
    io.out << "not written (read-only): " << names << "\n";
  }
  return code;
}

}  // namespace tqm::cli
