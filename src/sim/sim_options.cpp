/*
 * Turns the simulator's command line into SimOptions and the module configurations the simulator
 * runs. Two lookup tables drive the parse: options that take a value, each with a setter that
 * checks the text and returns an error message or nothing, and bare flags that only switch a field
 * on. ParseOptions walks the arguments once, accepts both "--name=value" and "--name value", stops
 * at the first error, and rejects --address together with --stations only after every argument has
 * been read. ModulesOf then expands the parsed options into one module or a drawn bus of them, and
 * UsageText is the help shown for the same options.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "sim/number_text.h"

namespace tqm::sim {
namespace {

// The whole text must be a number (ptr reaching end), so "0.5x" fails. The negated range test also
// rejects NaN and infinity, which from_chars accepts, because every comparison with NaN is false.
// For example "1e-4" gives 0.0001, while "1.5" and "-0" pass or fail by the range alone.
std::optional<double> ReadFraction(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !(value >= 0.0 && value <= 1.0)) return std::nullopt;
  return value;
}

// "A" or "A<sep>B" as two integers in min..max (B = A when alone), A <= B.
std::optional<std::pair<long, long>> ReadPair(const std::string& text, char sep, long min,
                                              long max) {
  // With no separator, find gives npos and substr(0, npos) is the whole text. So "5" gives (5, 5),
  // "2-8" gives (2, 8), and "8-2" fails the ordering check.
  const auto at = text.find(sep);
  const auto first = ReadInteger(text.substr(0, at), min, max);
  if (!first) return std::nullopt;
  if (at == std::string::npos) return std::pair{*first, *first};
  const auto second = ReadInteger(text.substr(at + 1), min, max);
  if (!second || *second < *first) return std::nullopt;
  return std::pair{*first, *second};
}

using Setter = std::function<std::optional<std::string>(SimOptions&, const std::string&)>;

// Options that take a value: each setter gives an error text or nothing.
const std::map<std::string, Setter>& ValueOptions() {
  // Built once, on the first call, and shared by every later parse. Lookup is by the exact option
  // name, without any "=value".
  static const std::map<std::string, Setter> options = {
      {"--address",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 1, 255);
         // The lower bound 1 keeps station 0 out, since every module answers that address.
         if (!n) return "--address takes a station address 1..255 (0 is the broadcast address)";
         o.module.address = static_cast<uint8_t>(*n);
         return std::nullopt;
       }},
      {"--baud",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // The wide range only keeps the cast to int32_t in bounds. SimulatedRate alone decides
         // which rates are accepted.
         const auto n = ReadInteger(v, 1, 1'000'000);
         if (!n || !SimulatedRate(static_cast<int32_t>(*n))) {
           return "--baud takes 1200, 2400, 4800, 9600, 19200 or 38400 (or 300, 600)";
         }
         o.module.line.baud = static_cast<int32_t>(*n);
         return std::nullopt;
       }},
      {"--parity",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto parity = ParityNamed(v);
         if (!parity) return "--parity takes none, odd or even";
         o.module.line.parity = *parity;
         return std::nullopt;
       }},
      {"--stop",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto stop = StopBitsNamed(v);
         if (!stop) return "--stop takes 1, 1.5 or 2";
         o.module.line.stop = *stop;
         return std::nullopt;
       }},
      {"--temp",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // The bounds fit in int16_t, so the cast below cannot wrap.
         const auto n = ReadInteger(v, -2000, 20000);
         if (!n) return "--temp takes tenths of a degree, -2000..20000";
         o.module.temperatureTenths = static_cast<int16_t>(*n);
         return std::nullopt;
       }},
      {"--delay",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 0, 60'000);
         if (!n) return "--delay takes milliseconds, 0..60000";
         o.faults.delayMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--split",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // --split and --gap-in-frame both write splitMs, so whichever comes later on the command
         // line sets it. Only --gap-in-frame touches splitAt.
         const auto n = ReadInteger(v, 0, 60'000);
         if (!n) return "--split takes milliseconds, 0..60000";
         o.faults.splitMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--gap-in-frame",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // Without "@", npos again makes substr(0, at) the whole text, and splitAt is stored as 0,
         // a value BYTE itself (1..255) cannot take. For example "40@3" gives a 40 ms silence
         // after 3 bytes.
         const auto at = v.find('@');
         const auto ms = ReadInteger(v.substr(0, at), 1, 60'000);
         const auto byte = at == std::string::npos ? std::optional<long>(0)
                                                   : ReadInteger(v.substr(at + 1), 1, 255);
         if (!ms || !byte) return "--gap-in-frame takes MS or MS@BYTE (MS 1..60000, BYTE 1..255)";
         o.faults.splitMs = static_cast<uint32_t>(*ms);
         o.faults.splitAt = static_cast<uint32_t>(*byte);
         return std::nullopt;
       }},
      {"--exceptions",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto comma = v.find(',');
         const auto ms = ReadInteger(v.substr(0, comma), 1, 3'600'000);
         // As with --gap-in-frame, a count left out is stored as 0, outside COUNT's own range
         // 1..1000000000. For example "500,10" gives splitting of 500 ms, ten times.
         const auto count = comma == std::string::npos
                                ? std::optional<long>(0)
                                : ReadInteger(v.substr(comma + 1), 1, 1'000'000'000);
         if (!ms || !count) {
           return "--exceptions takes MS or MS,COUNT (MS 1..3600000, COUNT 1..1000000000)";
         }
         o.faults.exceptionsEveryMs = static_cast<uint32_t>(*ms);
         o.faults.exceptionsCount = static_cast<uint32_t>(*count);
         return std::nullopt;
       }},
      {"--turnaround",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // The dash is the range separator, so "2-8" draws each reply's turnaround from 2..8 ms,
         // and "3" fixes it at 3.
         const auto range = ReadPair(v, '-', 0, 10'000);
         if (!range) return "--turnaround takes MS or MIN-MAX, 0..10000";
         o.timing.turnaroundMinMs = static_cast<uint32_t>(range->first);
         o.timing.turnaroundMaxMs = static_cast<uint32_t>(range->second);
         return std::nullopt;
       }},
      {"--ber",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto rate = ReadFraction(v);
         if (!rate) return "--ber takes a bit error rate 0..1, e.g. 1e-4";
         o.noise.bitErrorRate = *rate;
         return std::nullopt;
       }},
      {"--noise",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 1, 3'600'000);
         if (!n) return "--noise takes milliseconds, 1..3600000";
         o.noise.noiseEveryMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--seed",
       [](SimOptions& o,
          const std::string& v) -> std::
                                    optional<std::string> {
                                      // The range starts at 0, so the cast to uint64_t never sees
                                      // a negative value.
                                      const auto n =
                                          ReadInteger(v, 0, std::numeric_limits<long>::max());
                                      if (!n) return "--seed takes a whole number 0 or above";
                                      o.noise.seed = static_cast<uint64_t>(*n);
                                      return std::nullopt;
                                    }},
      {"--stations",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // ParseStationList yields either an error text or the station list. The get below runs
         // only once get_if has ruled out the error.
         auto stations = ParseStationList(v);
         if (auto* error = std::get_if<std::string>(&stations)) return *error;
         o.stations = std::get<std::vector<StationEntry>>(std::move(stations));
         return std::nullopt;
       }},
      {"--usb-latency",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 1, 255);
         if (!n) return "--usb-latency takes milliseconds, 1..255, as an adapter's latency timer";
         o.habits.usbLatencyMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--stray",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         // Only these exact spellings are accepted. "0xFF", "Ff" or "255" are refused.
         if (v == "00") {
           o.habits.strayByte = 0x00;
         } else if (v == "FF" || v == "ff") {
           o.habits.strayByte = 0xFF;
         } else {
           return "--stray takes 00 or FF";
         }
         return std::nullopt;
       }},
      {"--write-turnaround",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 0, 10'000);
         if (!n) return "--write-turnaround takes milliseconds, 0..10000";
         o.habits.writeTurnaroundMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--restart-ms",
       [](SimOptions& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadInteger(v, 1, 60'000);
         if (!n) return "--restart-ms takes milliseconds, 1..60000";
         o.habits.restartMs = static_cast<uint32_t>(*n);
         return std::nullopt;
       }},
      {"--link",
       [](SimOptions& o, const std::string& v) -> std::
                                                   optional<std::string> {
                                                     // This catches "--link=" with nothing after the
                                                     // sign.
                                                     if (v.empty()) return "--link takes a path";
                                                     o.linkPath = v;
                                                     return std::nullopt;
                                                   }},
  };
  return options;
}

using Flag = std::function<void(SimOptions&)>;

const std::map<std::string, Flag>& FlagOptions() {
  // Flags that write the same field overwrite each other in command-line order. For example
  // "--garbage --garbage-only" leaves GarbageMode::Instead.
  static const std::map<std::string, Flag> flags = {
      {"--no-answer", [](SimOptions& o) { o.faults.noAnswer = true; }},
      {"--bad-crc", [](SimOptions& o) { o.faults.badCrc = true; }},
      {"--garbage", [](SimOptions& o) { o.faults.garbage = GarbageMode::Before; }},
      {"--garbage-only", [](SimOptions& o) { o.faults.garbage = GarbageMode::Instead; }},
      {"--echo", [](SimOptions& o) { o.faults.echo = true; }},
      {"--error-temp", [](SimOptions& o) { o.module.errorTemperature = true; }},
      {"--ignore-writes", [](SimOptions& o) { o.module.ignoreWrites = true; }},
      {"--steady", [](SimOptions& o) { o.module.drift = false; }},
      {"--no-pace", [](SimOptions& o) { o.timing.paced = false; }},
      {"-v", [](SimOptions& o) { o.verbose = true; }},
      {"--verbose", [](SimOptions& o) { o.verbose = true; }},
      {"-h", [](SimOptions& o) { o.help = true; }},
      {"--help", [](SimOptions& o) { o.help = true; }},
      {"--version", [](SimOptions& o) { o.version = true; }},
  };
  return flags;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  SimOptions options;
  std::set<std::string> given;
  // The index is advanced inside the loop as well, when an option takes its value from the next
  // argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Only names starting with "--" are split, and only at the first '='. So "--link=a=b" gives
    // the path "a=b", while "-v=1" stays whole and is reported as unknown.
    if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // A flag given with "=value" is not treated as a flag. It falls through to the value table,
    // misses there, and is reported as unknown under its full text, e.g. "unknown option
    // --echo=1".
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end() && !value) {
      flag->second(options);
      continue;
    }
    const auto option = ValueOptions().find(name);
    if (option == ValueOptions().end()) return OptionError{"unknown option " + args[i]};
    // The next argument is taken as the value whatever it looks like. So "--link --echo" sets the
    // path to "--echo" rather than turning on the echo.
    if (!value) {
      if (i + 1 >= args.size()) return OptionError{name + " needs a value"};
      value = args[++i];
    }
    // The first bad value ends the parse. Nothing parsed so far is returned with the error.
    if (auto error = option->second(options, *value)) return OptionError{*error};
    // Only value options are recorded here, and a repeated option is simply set again, so the last
    // one given wins.
    given.insert(name);
  }
  // Checked after the loop, so the conflict is caught in either order of the two options.
  if (given.contains("--address") && given.contains("--stations")) {
    return OptionError{"--address and --stations both name the stations: give one of them"};
  }
  return options;
}

// The bus draw uses the same seed as the line noise, so one --seed fixes both the drawn stations
// and the bit errors.
std::vector<ModuleConfig> ModulesOf(const SimOptions& options) {
  if (options.stations.empty()) return {options.module};
  return DrawModules(options.module, options.stations, options.noise.seed);
}

// The text is kept in step with ValueOptions and FlagOptions only by hand. Nothing checks that
// every option in the tables appears here.
std::string UsageText() {
  return "Usage: tqm26-sim [options]\n"
         "A simulated TQM26 module on a pseudo-terminal. Prints the device path on the first\n"
         "line of standard output; stops cleanly on SIGINT or SIGTERM.\n"
         "\n"
         "The module:\n"
         "  --address N       station address 1..255 (default 1)\n"
         "  --stations LIST   a bus: several modules on one line, e.g. 3,7,12 (instead of\n"
         "                    --address); each entry STATION[:BAUD[:PARITY[:STOP]]], e.g.\n"
         "                    3,7:19200:even:2, the settings it leaves out from --baud,\n"
         "                    --parity, --stop; a station may come twice. Each module answers\n"
         "                    its own station; to station 0 all answer at once and their\n"
         "                    replies collide (ANDed byte by byte, never a valid CRC;\n"
         "                    identical replies arrive whole). The first module is the one\n"
         "                    the options here describe (--temp, --error-temp,\n"
         "                    --ignore-writes; it sends the --exceptions); each other gets a\n"
         "                    temperature within 6 degrees of it, an ID, sensor type and\n"
         "                    calibration drawn from --seed, no two temperatures or IDs\n"
         "                    alike. --steady and the faults apply to every module\n"
         "  --baud RATE       1200, 2400, 4800, 9600, 19200 or 38400 (default 9600); also 300\n"
         "                    or 600, rates the search tries below the module's own list\n"
         "                    (register 0x0003 then reads baud position FF)\n"
         "  --parity P        none, odd or even (default none)\n"
         "  --stop S          stop bits 1, 1.5 or 2 (default 1)\n"
         "  --temp TENTHS     live temperature in tenths of a degree (default 235)\n"
         "  --steady          hold the temperature still (it wanders +-0.5 degrees otherwise)\n"
         "  --error-temp      faulty sensor: the temperature reads F8 00\n"
         "  --ignore-writes   echo writes but keep the old values (a failed settings memory)\n"
         "Faults:\n"
         "  --no-answer       take no request, send nothing\n"
         "  --bad-crc         send every frame with a wrong CRC\n"
         "  --garbage         send garbage bytes in front of every frame\n"
         "  --garbage-only    send garbage bytes instead of every frame\n"
         "  --delay MS        send every frame MS milliseconds late\n"
         "  --split MS        send every frame in two pieces MS milliseconds apart\n"
         "  --echo            hand every request heard back at once, in front of the reply,\n"
         "                    as a two-wire RS-485 adapter without direction control does\n"
         "  --exceptions E    MS or MS,COUNT: an exception reply nobody asked for (03 refused\n"
         "                    with code 04) every MS milliseconds, COUNT times (default: no end)\n"
         "The line (bytes take the time of their start, data, parity and stop bits):\n"
         "  --no-pace         instant bursts, as a bare pseudo-terminal carries them; requests\n"
         "                    are then heard as soon as they arrive\n"
         "  --turnaround T    pause before answering, MS or a range MIN-MAX drawn per reply\n"
         "                    (default 3)\n"
         "  --gap-in-frame G  MS or MS@BYTE: silence of MS milliseconds inside every frame\n"
         "                    sent, after BYTE bytes (default: half the frame)\n"
         "  --ber RATE        flip data bits of what the module sends at RATE, e.g. 1e-4\n"
         "  --noise MS        bursts of 1-4 noise bytes on the idle line, one every MS\n"
         "                    milliseconds on average\n"
         "  --seed N          seed of the bit errors, noise and turnaround draws (default 1)\n"
         "Hardware habits (of every module on the line):\n"
         "  --usb-latency MS  a USB adapter's latency timer: bytes reach the program in bursts,\n"
         "                    held until 62 have gathered or MS (1..255) passed without more\n"
         "  --stray 00|FF     the byte a module's driver gives as it switches on, in front of\n"
         "                    every frame it sends (replies, automatic sends)\n"
         "  --write-turnaround MS\n"
         "                    pause before the echo of a write instead of the turnaround\n"
         "  --restart-ms MS   after a write to address-baud, parity or stop bits, a reset of\n"
         "                    them or a restart, the module echoes at its old settings, then\n"
         "                    hears and sends nothing for MS, then runs at the new settings\n"
         "Other:\n"
         "  --link PATH       make PATH a symbolic link to the device (removed at exit)\n"
         "  -v, --verbose     log frames to standard error\n"
         "  -h, --help        show this help and exit\n"
         "      --version     show the version and exit\n";
}

}  // namespace tqm::sim
