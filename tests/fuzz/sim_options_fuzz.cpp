// tqm26-sim's command line, the words split at NUL bytes: any words give options or a
// refusal that names the word it refuses. Accepted options hold values in their ranges, and
// written back out as a command line they read back the same.

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "sim/sim_options.h"

namespace {

using namespace tqm::sim;

// Gives the decimal text of a value widened to uint64_t; Written uses it for the unsigned fields,
// and std::to_string for the baud rate and the temperature, which may be negative (-2000 is
// written as "--temp=-2000").
std::string Number(uint64_t n) {
  return std::to_string(n);
}

// The options as one command line, every value written out.
std::vector<std::string> Written(const SimOptions& o) {
  // Each table is indexed by the enum's integer value. The checks made before Written is called
  // keep parity and stop at most 2, so every index falls inside these three-entry tables.
  static constexpr std::string_view kParities[] = {"none", "odd", "even"};
  static constexpr std::string_view kStops[] = {"1", "1.5", "2"};
  const ModuleConfig& m = o.module;
  const Faults& f = o.faults;
  // Every value option is written, even when it holds its default, so reading the line back never
  // depends on what the parser's defaults are.
  std::vector<std::string> words = {
      "--address=" + Number(m.address),
      "--baud=" + std::to_string(m.line.baud),
      "--parity=" + std::string(kParities[static_cast<int>(m.line.parity)]),
      "--stop=" + std::string(kStops[static_cast<int>(m.line.stop)]),
      "--temp=" + std::to_string(m.temperatureTenths),
      "--delay=" + Number(f.delayMs),
      "--turnaround=" + Number(o.timing.turnaroundMinMs) + "-" + Number(o.timing.turnaroundMaxMs),
      "--ber=" + tqm::fuzz::ExactText(o.noise.bitErrorRate),
      "--seed=" + Number(o.noise.seed),
  };
  // Where the first piece ends is set only together with a gap; the gap's length after.
  if (f.splitAt != 0) words.push_back("--gap-in-frame=1@" + Number(f.splitAt));
  // Written even when it is 0, so a parsed splitMs of 0 reads back as 0 rather than as whatever
  // default the option has.
  words.push_back("--split=" + Number(f.splitMs));
  // The count follows the period after a comma only when it is nonzero: period 500 and count 3
  // give "--exceptions=500,3", and count 0 gives "--exceptions=500". A count is never accepted
  // without a period, so leaving the option out when the period is 0 loses nothing.
  if (f.exceptionsEveryMs != 0) {
    words.push_back("--exceptions=" + Number(f.exceptionsEveryMs) +
                    (f.exceptionsCount != 0 ? "," + Number(f.exceptionsCount) : ""));
  }
  // Noise and the link are written only when set. A parse that lacks these words must then leave
  // the noise period at 0 and the link path empty, or the round trip fails.
  if (o.noise.noiseEveryMs != 0) words.push_back("--noise=" + Number(o.noise.noiseEveryMs));
  if (!o.linkPath.empty()) words.push_back("--link=" + o.linkPath);
  // Each pair is whether the word applies and the word itself. garbage holds one mode, so at most
  // one of --garbage and --garbage-only is written. --steady and --no-pace appear when drift or
  // pacing is off, so the round trip needs a parse without them to leave both on.
  const std::pair<bool, const char*> flags[] = {
      {f.noAnswer, "--no-answer"},
      {f.badCrc, "--bad-crc"},
      {f.garbage == GarbageMode::Before, "--garbage"},
      {f.garbage == GarbageMode::Instead, "--garbage-only"},
      {f.echo, "--echo"},
      {m.errorTemperature, "--error-temp"},
      {m.ignoreWrites, "--ignore-writes"},
      {!m.drift, "--steady"},
      {!o.timing.paced, "--no-pace"},
      {o.verbose, "-v"},
      {o.help, "--help"},
      {o.version, "--version"},
  };
  for (const auto& [set, flag] : flags) {
    if (set) words.emplace_back(flag);
  }
  return words;
}

// Compares the module and fault fields one by one, while line, timing and noise are compared with
// their own ==.
bool Same(const SimOptions& a, const SimOptions& b) {
  const ModuleConfig& m = a.module;
  const ModuleConfig& n = b.module;
  const Faults& f = a.faults;
  const Faults& g = b.faults;
  return m.address == n.address && m.line == n.line &&
         m.temperatureTenths == n.temperatureTenths && m.drift == n.drift &&
         m.errorTemperature == n.errorTemperature && m.ignoreWrites == n.ignoreWrites &&
         f.noAnswer == g.noAnswer && f.badCrc == g.badCrc && f.garbage == g.garbage &&
         f.delayMs == g.delayMs && f.splitMs == g.splitMs && f.splitAt == g.splitAt &&
         f.echo == g.echo && f.exceptionsEveryMs == g.exceptionsEveryMs &&
         f.exceptionsCount == g.exceptionsCount && a.timing == b.timing && a.noise == b.noise &&
         a.linkPath == b.linkPath && a.verbose == b.verbose && a.help == b.help &&
         a.version == b.version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tqm;
  fuzz::FuzzInput in(data, size);
  // The rest of the input, split at NUL bytes into words, with 64 passed as the limit.
  const std::vector<std::string> words = in.RestWords(64);

  const ParseResult parsed = ParseOptions(words);
  // The refusal may name any of the words, not just the first. It passes when at least one word's
  // name is found in its text.
  if (const auto* refusal = std::get_if<OptionError>(&parsed)) {
    // The refusal names the option it refuses ("--baud takes ...", "unknown option -x"); an
    // empty word is refused as "unknown option " with nothing to name.
    bool names_a_word = false;
    for (const std::string& word : words) {
      // For a word starting with "--", this keeps the part before '=': "--baud=9601" gives
      // "--baud". With no '=', find returns npos and substr keeps the whole word. Single-dash
      // words such as "-x=1" are kept whole.
      const std::string name = word.substr(0, word.starts_with("--") ? word.find('=') : word.npos);
      // Only an empty word gives an empty name, since "--=5" still yields "--". That word counts
      // only when the text is exactly "unknown option ".
      names_a_word = names_a_word || (name.empty() ? refusal->text == "unknown option "
                                                   : refusal->text.find(name) != std::string::npos);
    }
    fuzz::Require(!refusal->text.empty() && names_a_word, "a refusal names the word refused");
    return 0;
  }
  // The options were accepted, so each check below holds one field to the range its message
  // states.
  const SimOptions& o = std::get<SimOptions>(parsed);
  const ModuleConfig& m = o.module;
  const Faults& f = o.faults;
  fuzz::Require(m.address >= 1, "station address 1..255");
  fuzz::Require(SimulatedRate(m.line.baud), "a rate the simulator runs at");
  fuzz::Require(static_cast<int>(m.line.parity) <= 2 && static_cast<int>(m.line.stop) <= 2,
                "a known framing");
  fuzz::Require(m.temperatureTenths >= -2000 && m.temperatureTenths <= 20000,
                "temperature -200.0..2000.0");
  fuzz::Require(f.delayMs <= 60'000 && f.splitMs <= 60'000 && f.splitAt <= 255,
                "delay and gap within their bounds");
  fuzz::Require(f.exceptionsEveryMs <= 3'600'000 && f.exceptionsCount <= 1'000'000'000,
                "exceptions within their bounds");
  // A nonzero count of exceptions requires a nonzero period. This is also what lets Written leave
  // out the whole option when the period is 0.
  fuzz::Require(f.exceptionsEveryMs != 0 || f.exceptionsCount == 0,
                "a count of exceptions only with their period");
  fuzz::Require(o.timing.turnaroundMinMs <= o.timing.turnaroundMaxMs &&
                    o.timing.turnaroundMaxMs <= 10'000,
                "turnaround MIN <= MAX <= 10000");
  fuzz::Require(o.noise.bitErrorRate >= 0.0 && o.noise.bitErrorRate <= 1.0, "bit error rate 0..1");
  fuzz::Require(o.noise.noiseEveryMs <= 3'600'000, "noise within its bound");

  // The round trip: the accepted options are written as a command line and parsed again. A refusal
  // of the written line fails just like a difference does.
  const ParseResult again = ParseOptions(Written(o));
  const auto* back = std::get_if<SimOptions>(&again);
  fuzz::Require(back != nullptr && Same(*back, o),
                "the options written as a command line read back the same");
  return 0;
}
