// dump and apply: a module's settings as a JSON profile, and a profile written back to one
// or many modules (ports in parallel), each value verified by reading it back.

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/commands.h"
#include "cli/session.h"
#include "master/profile.h"

namespace tqm::cli {
namespace {

using master::ProfileSetting;
using master::SettingOutcome;
using master::SettingStatus;

// The profile's writable settings in the order they are applied (master/profile.h).
std::variant<std::vector<ProfileSetting>, Failure> ReadProfile(const std::string& path,
                                                               std::vector<std::string>& skipped) {
  // A missing or unreadable file is a usage error, reported before any port is opened.
  std::ifstream file(path);
  if (!file) return Failure{ExitCode::Usage, path + ": cannot be read"};
  std::stringstream text;
  text << file.rdbuf();
  // The whole file is read into a string first, because ParseProfile takes text.
  master::ParsedProfile parsed = master::ParseProfile(text.str());
  if (const auto* refusal = std::get_if<master::ProfileRefusal>(&parsed)) {
    return Failure{ExitCode::Usage, path + ": " + refusal->text};
  }
  auto& profile = std::get<master::Profile>(parsed);
  // Read-only entries from the profile are handed out through the out-parameter; RunApply reports
  // them.
  skipped = std::move(profile.skipped);
  return std::move(profile.settings);
}

// Collects everything about one port so that threads never share output. Label, code, JSON report
// and text lines are all filled by ApplyTo and printed afterwards.
struct ApplyResult {
  std::string label;
  ExitCode code = ExitCode::Done;
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  std::vector<std::string> lines;
};

// Applies every setting to the module on one port, recording per-setting outcomes in result. It
// returns early, with only an error, if the port fails to open.
void ApplyTo(const std::string& port, const std::vector<ProfileSetting>& settings,
             const Options& options, FrameLogger& logger, ApplyResult& result) {
  PortSession session(port, options, logger, kDefaultRetries);
  // The raw port name serves as the label until the session is open, so an open failure is still
  // keyed by something.
  result.label = port;
  if (auto failure = session.Open()) {
    result.code = failure->code;
    result.lines.push_back("error: " + failure->text);
    result.report["error"] = failure->text;
    return;
  }
  result.label = session.Label();
  const master::ApplyOutcome outcome = master::ApplyProfile(session.Module(), settings);
  for (const SettingOutcome& s : outcome.settings) {
    const std::string id(s.param->id);
    const std::string wanted = FormatValue(*s.param, s.wanted);
    switch (s.status) {
      case SettingStatus::Failed: {
        const Failure failure = FailureOf(*s.failure);
        // Only the first failing setting decides the port's code; later settings are still
        // reported.
        if (result.code == ExitCode::Done) result.code = failure.code;
        result.report[id] = {{"error", failure.text}};
        result.lines.push_back(id + ": error: " + failure.text);
        break;
      }
      case SettingStatus::Unchanged:
        // Unchanged settings still carry the value that was read, so the report shows what the
        // module holds.
        result.report[id] = {{"status", "unchanged"}, {"value", JsonOf(*s.param, *s.before)}};
        result.lines.push_back(id + ": " + wanted + " (unchanged)");
        break;
      case SettingStatus::Changed:
        result.report[id] = {{"status", "changed"},
                             {"from", JsonOf(*s.param, *s.before)},
                             {"to", JsonOf(*s.param, s.wanted)}};
        result.lines.push_back(id + ": " + FormatValue(*s.param, *s.before) + " -> " + wanted +
                               " (changed, read back)");
        break;
    }
  }
}

}  // namespace

// Reads the module's writable settings on one port and prints them as profile text on stdout.
// Diagnostics go to stderr.
ExitCode RunDump(const Options& options, Streams io) {
  FrameLogger logger(io.err, options.verbose);
  PortSession session(PortName(options), options, logger, kDefaultRetries);
  if (auto failure = session.Open()) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }
  const auto values =
      master::ReadProfileValues(session.Module(), [&io](const master::ModuleFailure& failure) {
        io.err << "tqm26-cli: " << failure.text << "\n";
      });
  if (const auto* failure = std::get_if<master::ModuleFailure>(&values)) {
    return FailureOf(*failure).code;
  }
  // The header records the time, port label, line settings and station used, alongside the values.
  const master::ProfileHeader header{IsoTimestamp(std::chrono::system_clock::now()),
                                     session.Label(), Describe(session.Link().Settings()),
                                     session.Module().Station()};
  io.out << master::ProfileText(header, std::get<master::ProfileValues>(values)) << "\n";
  return ExitCode::Done;
}

ExitCode RunApply(const Options& options, Streams io) {
  std::vector<std::string> skipped;
  // options.args must not be empty here; its first element is the profile path.
  const auto profile = ReadProfile(options.args.front(), skipped);
  if (const auto* failure = std::get_if<Failure>(&profile)) {
    io.err << "tqm26-cli: " << failure->text << "\n";
    return failure->code;
  }
  const auto& settings = std::get<std::vector<ProfileSetting>>(profile);
  std::vector<std::string> ports = options.ports;
  // With no explicit port list, the single port from the options is used.
  if (ports.empty()) ports.push_back(PortName(options));

  FrameLogger logger(io.err, options.verbose);
  // Sized before the threads start, so each thread writes only results[i] and the vector never
  // reallocates under them.
  std::vector<ApplyResult> results(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // Everything is captured by reference; settings, options and logger are shared by all threads,
    // and the index is copied.
    threads.emplace_back([&, i] { ApplyTo(ports[i], settings, options, logger, results[i]); });
  }
  // All threads are joined before any result is read.
  for (std::thread& t : threads) t.join();

  ExitCode code = ExitCode::Done;
  nlohmann::ordered_json doc = {{"skipped_read_only", skipped},
                                {"ports", nlohmann::ordered_json::object()}};
  for (const ApplyResult& r : results) {
    // The exit code is that of the first port, in the order given, that did not finish cleanly.
    if (code == ExitCode::Done) code = r.code;
    doc["ports"][r.label] = r.report;
    // With --json, text output is suppressed; otherwise each port's lines are printed in port
    // order, not in completion order.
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
