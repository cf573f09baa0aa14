// tqm26-cli's command line, the words split at NUL bytes: any words give options or a usage
// refusal with its text. Accepted options hold values in their ranges and what their command
// needs, take their arguments and ports from the words given, and written back out as a
// command line they read back the same.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "fuzz_input.h"
#include "protocol/parameters.h"

namespace {

using namespace tqm::cli;

// Indexed by the Command value, so the order must follow the enum's.
constexpr std::string_view kCommandNames[] = {"ports", "read", "set",  "scan",   "watch",
                                              "dump",  "apply", "help", "version"};

std::string_view CommandName(Command command) {
  return kCommandNames[static_cast<std::size_t>(command)];
}

// The options as one command line: the command, its arguments, then every option set.
std::vector<std::string> Written(const Options& o) {
  std::vector<std::string> words{std::string(CommandName(o.command))};
  words.insert(words.end(), o.args.begin(), o.args.end());
  for (const std::string& port : o.ports) words.push_back("--port=" + port);
  if (o.baud_given) words.push_back("--baud=" + std::to_string(o.line.baud));
  // Parity and stop bits have no "given" flag, so they are always written, indexed by their enum
  // value.
  static constexpr std::string_view kParities[] = {"N", "O", "E"};
  static constexpr std::string_view kStops[] = {"1", "1.5", "2"};
  words.push_back("--parity=" + std::string(kParities[static_cast<int>(o.line.parity)]));
  words.push_back("--stop=" + std::string(kStops[static_cast<int>(o.line.stop)]));
  if (o.station) words.push_back("--station=" + std::to_string(*o.station));
  if (o.timeout_ms) words.push_back("--timeout=" + std::to_string(*o.timeout_ms));
  if (o.retries) words.push_back("--retries=" + std::to_string(*o.retries));
  // ExactText is used so that the value read back can compare equal in Same.
  if (o.interval_s) words.push_back("--interval=" + tqm::fuzz::ExactText(*o.interval_s));
  if (o.count) words.push_back("--count=" + std::to_string(*o.count));
  if (!o.csv.empty()) words.push_back("--csv=" + o.csv);
  if (o.stations) {
    words.push_back("--stations=" + std::to_string(o.stations->first) + "-" +
                    std::to_string(o.stations->second));
  }
  // Gap is not optional, so a zero is left out of the line.
  if (o.gap_ms != 0) words.push_back("--gap=" + std::to_string(o.gap_ms));
  if (o.settle_ms) words.push_back("--settle=" + std::to_string(*o.settle_ms));
  if (o.rs485) {
    words.push_back("--rs485=" + std::to_string(o.rs485->delay_before_ms) + "," +
                    std::to_string(o.rs485->delay_after_ms));
  }
  if (o.json) words.push_back("--json");
  if (o.verbose) words.push_back("-v");
  return words;
}

// Every field that parsing sets is compared, the given flag included.
bool Same(const Options& a, const Options& b) {
  return a.command == b.command && a.args == b.args && a.ports == b.ports && a.line == b.line &&
         a.baud_given == b.baud_given && a.station == b.station && a.timeout_ms == b.timeout_ms &&
         a.retries == b.retries && a.interval_s == b.interval_s && a.count == b.count &&
         a.csv == b.csv && a.stations == b.stations && a.json == b.json && a.verbose == b.verbose &&
         a.gap_ms == b.gap_ms && a.settle_ms == b.settle_ms && a.rs485 == b.rs485;
}

// Only whole words match, not parts of them.
bool Given(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  // The rest of the input is split at NUL bytes into up to 64 words.
  const std::vector<std::string> words = in.RestWords(64);

  const CommandLine parsed = ParseCommandLine(words);
  // A refusal ends the case, but it must carry its text.
  if (const auto* refusal = std::get_if<UsageError>(&parsed)) {
    fuzz::Require(!refusal->text.empty(), "a refusal says why");
    return 0;
  }
  const Options& o = std::get<Options>(parsed);
  const std::size_t command = static_cast<std::size_t>(o.command);
  fuzz::Require(command < std::size(kCommandNames), "a known command");

  // The rate must be one of the entries of the module's "baud" parameter.
  const Parameter* baud = FindParameter("baud");
  fuzz::Require(baud && FindEntry(*baud, std::to_string(o.line.baud)) != nullptr,
                "the rate is one of the module's rates");
  // When no rate is given, it stays at 9600.
  fuzz::Require(o.baud_given || o.line.baud == 9600, "9600 unless a rate is given");
  fuzz::Require(o.line.parity == ParityKind::None || o.line.parity == ParityKind::Odd ||
                    o.line.parity == ParityKind::Even,
                "parity none, odd or even");
  fuzz::Require(!o.station || *o.station <= 247, "station 0..247");
  fuzz::Require(!o.timeout_ms || (*o.timeout_ms >= 1 && *o.timeout_ms <= 60'000),
                "timeout 1..60000 ms");
  fuzz::Require(!o.retries || (*o.retries >= 0 && *o.retries <= 10), "retries 0..10");
  fuzz::Require(o.gap_ms >= 0 && o.gap_ms <= 10'000, "gap 0..10000 ms");
  fuzz::Require(!o.settle_ms || (*o.settle_ms >= 0 && *o.settle_ms <= 60'000),
                "settle 0..60000 ms");
  // kMaxRs485DelayMs is the limit for both delays.
  fuzz::Require(!o.rs485 || (o.rs485->delay_before_ms <= kMaxRs485DelayMs &&
                             o.rs485->delay_after_ms <= kMaxRs485DelayMs),
                "RS-485 delays 0..100 ms");
  fuzz::Require(!o.interval_s || (std::isfinite(*o.interval_s) && *o.interval_s >= 0.01 &&
                                  *o.interval_s <= 86'400),
                "interval 0.01..86400 s");
  fuzz::Require(!o.count || (*o.count >= 1 && *o.count <= 100'000'000), "count 1 or above");
  fuzz::Require(!o.stations || (o.stations->first >= 1 && o.stations->first <= o.stations->second &&
                                o.stations->second <= 247),
                "stations A-B with 1 <= A <= B <= 247");

  // What each command needs.
  const bool many_ports = o.command == Command::Apply || o.command == Command::Scan;
  // A port count of 0 is allowed for every command.
  fuzz::Require(many_ports || o.ports.size() <= 1, "one port unless apply or scan");
  fuzz::Require(!o.stations || (o.command == Command::Scan && o.ports.size() == 1),
                "stations only for a scan of one port");
  // Each command's argument rule is checked, and each case is listed so that none is left
  // unchecked.
  switch (o.command) {
    case Command::Read:
    case Command::Set:
      fuzz::Require(!o.args.empty(), "read and set name what they act on");
      break;
    case Command::Watch:
      fuzz::Require(!o.args.empty() && o.interval_s, "watch names parameters and an interval");
      break;
    case Command::Apply:
      fuzz::Require(o.args.size() == 1, "apply takes one profile");
      // Each pair of ports is compared once. With at most 64 words this stays small.
      for (std::size_t i = 0; i < o.ports.size(); ++i) {
        for (std::size_t j = i + 1; j < o.ports.size(); ++j) {
          fuzz::Require(o.ports[i] != o.ports[j], "no port twice");
        }
      }
      break;
    case Command::Scan:
    case Command::Ports:
    case Command::Dump:
    case Command::Help:
    case Command::Version:
      fuzz::Require(o.args.empty(), "no arguments where none are taken");
      break;
  }

  // Arguments and ports come from the words given.
  for (const std::string& arg : o.args) fuzz::Require(Given(words, arg), "an argument was given");
  for (const std::string& port : o.ports) {
    // A port counts as given either as a word of its own or written as --port=.
    fuzz::Require(!port.empty() && (Given(words, port) || Given(words, "--port=" + port)),
                  "a port was given");
  }
  fuzz::Require(o.csv.empty() || Given(words, o.csv) || Given(words, "--csv=" + o.csv),
                "the CSV file was given");

  // Round trip: the options written back as words must parse again, with nothing lost or added.
  const CommandLine again = ParseCommandLine(Written(o));
  const auto* back = std::get_if<Options>(&again);
  fuzz::Require(back != nullptr && Same(*back, o),
                "the options written as a command line read back the same");
  return 0;
}
