/*
 * Turns the program's arguments into an Options value or a usage error, and builds the help and
 * version texts. ParseCommandLine walks the arguments once. A word starting with a dash (and not a
 * digit) is looked up in a table of option rows, whose setters check the value and store it. The
 * first other word names the command, and every later word becomes one of its arguments. Baud,
 * parity and stop bits are checked against the module's own parameter entries, so the accepted
 * spellings follow the parameter table. After the walk, CheckCommand enforces what each command
 * needs and which options belong to which command.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

#include "cli/exit_codes.h"
#include "master/module_client.h"
#include "platform/english_texts.h"
#include "protocol/parameters.h"
#include "tqm_version.h"

namespace tqm::cli {
namespace {

using master::ParityOfCode;
using master::StopOfCode;

// Pairs a command word with its enumerator; the parser searches kCommands by exact name.
struct CommandRow {
  std::string_view name;
  Command command;
};
constexpr CommandRow kCommands[] = {
    {"ports", Command::Ports}, {"read", Command::Read},   {"set", Command::Set},
    {"scan", Command::Scan},   {"watch", Command::Watch}, {"dump", Command::Dump},
    {"apply", Command::Apply}, {"help", Command::Help},   {"version", Command::Version},
};

// Reads all of text as a base-10 long within [min, max]. An empty string, a leading '+', trailing
// characters or overflow give nullopt. A minus sign parses but then fails any non-negative min.
// For example, "19200" within 1..1000000 gives 19200, while "96k" fails because parsing stops
// before the end.
std::optional<long> ReadWhole(std::string_view text, long min, long max) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// An entry of a module parameter's list: the line settings use the module's own names.
std::optional<uint16_t> EntryCode(std::string_view param, std::string_view text) {
  // An unknown parameter name gives nullopt as well as an unknown entry text, without touching a
  // null parameter.
  const Parameter* p = FindParameter(param);
  const Entry* entry = p ? FindEntry(*p, text) : nullptr;
  if (!entry) return std::nullopt;
  return entry->code;
}

using Setter = std::function<std::optional<std::string>(Options&, const std::string&)>;

// takes_value says whether the option consumes a value at all. set stores the value into Options
// and returns an error text, or nullopt on success.
struct OptionRow {
  std::string_view name;
  bool takes_value;
  Setter set;
  // The value comes only as --name=VALUE; --name alone sets it with "".
  bool value_optional = false;
};

// A time in whole milliseconds within [min, max], into `field` (an int, or an optional one).
template <typename Field>
Setter Milliseconds(std::string_view name, long min, long max, Field Options::*field) {
  // The lambda captures name, min, max and the member pointer by value, so the Setter outlives the
  // call that made it.
  return [=](Options& o, const std::string& v) -> std::optional<std::string> {
    const auto n = ReadWhole(v, min, max);
    if (!n) {
      return std::string(name) + " takes milliseconds, " + std::to_string(min) + ".." +
             std::to_string(max);
    }
    // The narrowing to int holds because every max passed in the table is at most 60000. An int
    // assigns equally into a plain int member or a std::optional<int> one.
    o.*field = static_cast<int>(*n);
    return std::nullopt;
  };
}

// The rate is first matched against the baud parameter's entry names, then read again as the
// number itself. So "19200" is accepted only if such an entry exists, and then becomes baud 19200.
// baud_given records that the rate came from the command line.
std::optional<std::string> SetBaud(Options& o, const std::string& v) {
  if (!EntryCode("baud", v)) {
    return "--baud takes one of the module's rates: " + RangeText(*FindParameter("baud"));
  }
  o.line.baud = static_cast<int32_t>(*ReadWhole(v, 1, 1'000'000));
  o.baud_given = true;
  return std::nullopt;
}

// Single letters in either case are mapped to full entry names before the lookup: "e" is looked up
// as "even". Any other text, such as "odd" itself, is looked up as given. ParityOfCode turns the
// entry's code into the line's parity.
std::optional<std::string> SetParity(Options& o, const std::string& v) {
  static constexpr std::pair<std::string_view, std::string_view> kLetters[] = {
      {"N", "none"}, {"O", "odd"}, {"E", "even"}, {"n", "none"}, {"o", "odd"}, {"e", "even"}};
  std::string_view name = v;
  for (const auto& [letter, full] : kLetters) {
    if (v == letter) name = full;
  }
  const auto code = EntryCode("parity", name);
  if (!code) return "--parity takes N, O or E (none, odd, even)";
  o.line.parity = ParityOfCode(*code);
  return std::nullopt;
}

// The text is looked up directly among the stop-bits entries, and StopOfCode turns the entry's
// code into the line setting.
std::optional<std::string> SetStop(Options& o, const std::string& v) {
  const auto code = EntryCode("stop-bits", v);
  if (!code) return "--stop takes 1, 1.5 or 2";
  o.line.stop = StopOfCode(*code);
  return std::nullopt;
}

// Accepts "A-B", or a lone "A" read as A-A; without a dash, substr(0, npos) takes the whole text.
// Both bounds must lie in 1..247 with last >= first. For example, "10" gives {10, 10} and "5-3"
// fails. An empty side, as in "-5" or "5-", fails in ReadWhole.
std::optional<std::string> SetStations(Options& o, const std::string& v) {
  const auto dash = v.find('-');
  const auto first = ReadWhole(std::string_view(v).substr(0, dash), 1, 247);
  const auto last =
      dash == std::string::npos ? first : ReadWhole(std::string_view(v).substr(dash + 1), 1, 247);
  if (!first || !last || *last < *first) return "--stations takes A-B, 1 <= A <= B <= 247";
  o.stations = std::pair{static_cast<int>(*first), static_cast<int>(*last)};
  return std::nullopt;
}

// The function-local static table is built once, on the first call. Pointers that FindOption
// returns into it therefore stay valid for the rest of the run.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> rows = {
      {"--port", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         // Each --port appends to the list, so repeated ports accumulate in the order given.
         // CheckCommand decides whether more than one is allowed.
         if (v.empty()) return "--port takes a COM number, a device path or a by-id name";
         o.ports.push_back(v);
         return std::nullopt;
       }},
      {"--baud", true, SetBaud},
      {"--parity", true, SetParity},
      {"--stop", true, SetStop},
      {"--station", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         // Unlike --stations, which starts at 1, a single --station also accepts 0.
         const auto n = ReadWhole(v, 0, 247);
         if (!n) return "--station takes 0..247 (0 reaches any module alone on the line)";
         o.station = static_cast<uint8_t>(*n);
         return std::nullopt;
       }},
      {"--timeout", true, Milliseconds("--timeout", 1, 60'000, &Options::timeout_ms)},
      {"--retries", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         const auto n = ReadWhole(v, 0, 10);
         if (!n) return "--retries takes 0..10";
         o.retries = static_cast<int>(*n);
         return std::nullopt;
       }},
      {"--interval", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         double s = 0;
         const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
         // from_chars must consume the whole text, and isfinite rejects "inf" and "nan". For
         // example, "0.5" passes, while "1e-3" is refused as below 0.01 s.
         if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(s) || s < 0.01 ||
             s > 86'400) {
           return "--interval takes seconds, 0.01..86400";
         }
         o.interval_s = s;
         return std::nullopt;
       }},
      {"--count", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         // The count is kept as a long; the loop that uses it stops after that many rows.
         const auto n = ReadWhole(v, 1, 100'000'000);
         if (!n) return "--count takes a whole number 1 or above";
         o.count = *n;
         return std::nullopt;
       }},
      {"--csv", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         if (v.empty()) return "--csv takes a file name";
         o.csv = v;
         return std::nullopt;
       }},
      {"--stations", true, SetStations},
      {"--turnaround", true, Milliseconds("--turnaround", 0, 10'000, &Options::turnaround_ms)},
      {"--latency", true, Milliseconds("--latency", 0, 255, &Options::latency_ms)},
      {"--gap", true, Milliseconds("--gap", 0, 10'000, &Options::gap_ms)},
      {"--settle", true, Milliseconds("--settle", 0, 60'000, &Options::settle_ms)},
      {"--rs485", true,
       [](Options& o, const std::string& v) -> std::optional<std::string> {
         // An empty value, which --rs485 given alone receives, is parsed as "on". A setting with a
         // refusal is reported with that refusal. One that parses without a mode is refused with
         // the hint to leave the option out.
         const Rs485Setting setting = ParseRs485Setting(v.empty() ? "on" : v, EnglishTexts());
         if (!setting.refusal.empty()) return "--rs485: " + setting.refusal;
         if (!setting.mode) return "--rs485 takes no \"off\": leave it out instead";
         o.rs485 = setting.mode;
         return std::nullopt;
       },
       true},
      {"--json", false,
       [](Options& o, const std::string&) -> std::optional<std::string> {
         // The parser rejects a value on flag rows such as this one, so "--json=1" is a usage
         // error.
         o.json = true;
         return std::nullopt;
       }},
      {"-v", false,
       [](Options& o, const std::string&) -> std::optional<std::string> {
         o.verbose = true;
         return std::nullopt;
       }},
      {"--verbose", false,
       [](Options& o, const std::string&) -> std::optional<std::string> {
         o.verbose = true;
         return std::nullopt;
       }},
  };
  return rows;
}

// Linear search by exact name; the parser has already split off any "=VALUE". A nullptr result is
// reported as an unknown option.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionTable()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// What each command needs beyond the options.
std::optional<std::string> CheckCommand(const Options& o) {
  // Zero or one --port counts as one port for the shared check further down.
  const bool one_port = o.ports.size() <= 1;
  switch (o.command) {
    case Command::Read:
      if (o.args.empty()) return "read needs at least one parameter (see --help)";
      break;
    case Command::Set:
      if (o.args.empty()) return "set needs at least one PARAM=VALUE";
      break;
    case Command::Watch:
      if (o.args.empty()) return "watch needs at least one parameter";
      if (!o.interval_s) return "watch needs --interval S";
      break;
    case Command::Apply:
      if (o.args.size() != 1) return "apply takes one profile file";
      // For apply, the same port name may not appear twice. Names are compared as the text given,
      // pair by pair.
      for (std::size_t i = 0; i < o.ports.size(); ++i) {
        for (std::size_t j = i + 1; j < o.ports.size(); ++j) {
          if (o.ports[i] == o.ports[j]) return "--port " + o.ports[i] + " is given twice";
        }
      }
      break;
    case Command::Scan:
      if (!o.args.empty()) return "scan takes no arguments";
      // With --stations, scan needs exactly one --port; without it, scan accepts any number of
      // ports.
      if (o.stations && o.ports.size() != 1) {
        return "scan --stations walks one port: give exactly one --port";
      }
      break;
    case Command::Ports:
    case Command::Dump:
    case Command::Help:
    case Command::Version:
      if (!o.args.empty()) return "unexpected argument " + o.args.front();
      break;
  }
  // After the per-command checks, option placement is checked. Several ports are allowed only with
  // apply and scan, and --stations only with scan. --turnaround and --latency are allowed only
  // together with --stations, which itself implies scan. When both are given, the message names
  // --turnaround.
  const bool many_ports = o.command == Command::Apply || o.command == Command::Scan;
  if (!one_port && !many_ports) return "--port can be repeated only with apply and scan";
  if (o.stations && o.command != Command::Scan) return "--stations belongs to scan";
  if ((o.turnaround_ms || o.latency_ms) && !o.stations) {
    return std::string(o.turnaround_ms ? "--turnaround" : "--latency") +
           " belongs to scan --stations";
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  Options o;
  bool have_command = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // Help and version end parsing at once and return an Options holding only that command.
    // Options before them have already been applied, so an invalid one still returns its error
    // first: "--baud 7 --help" fails on the baud. Anything after them is never looked at.
    if (name == "-h" || name == "--help" || name == "--version") {
      Options only;
      only.command = name == "--version" ? Command::Version : Command::Help;
      return only;
    }
    // A dash followed by a digit is not an option, so "-3" becomes a command argument. A lone "-"
    // is likewise treated as a word.
    if (name.size() > 1 && name[0] == '-' && !(name[1] >= '0' && name[1] <= '9')) {
      std::optional<std::string> value;
      // Only long options split at '=': "--baud=9600" gives the name "--baud" and the value
      // "9600". "-v=1" stays whole and is then unknown.
      if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      }
      const OptionRow* row = FindOption(name);
      if (!row) return UsageError{"unknown option " + args[i]};
      if (!row->takes_value && value) return UsageError{name + " takes no value"};
      // Rows whose value is optional (only --rs485 in the table) take "" when no '=' follows, and
      // never consume the next argument.
      if (row->takes_value && !value && row->value_optional) value = "";
      if (row->takes_value && !value) {
        // Otherwise the next argument is consumed as the value, even if it starts with a dash, so
        // "--port --json" sets the port to "--json".
        if (i + 1 >= args.size()) return UsageError{name + " needs a value"};
        value = args[++i];
      }
      // value_or("") gives value-less flags an empty string to ignore.
      if (auto error = row->set(o, value.value_or(""))) return UsageError{*error};
      continue;
    }
    // Only the first non-option word names the command, so options may come before or after it.
    if (!have_command) {
      const CommandRow* found = nullptr;
      for (const CommandRow& row : kCommands) {
        // The loop keeps the last matching row; the names in kCommands are distinct, so at most
        // one matches.
        if (row.name == name) found = &row;
      }
      if (!found) return UsageError{"unknown command " + name};
      o.command = found->command;
      have_command = true;
      continue;
    }
    o.args.push_back(name);
  }
  if (!have_command) return UsageError{"no command given"};
  // CheckCommand runs only after every argument is read, so its rules see the final options
  // whatever their order.
  if (auto error = CheckCommand(o)) return UsageError{*error};
  return o;
}

std::string VersionText() {
  return build::VersionText("tqm26-cli");
}

std::string HelpText() {
  // The fixed part comes first. The parameter list and the exit code list are then generated from
  // Parameters() and ExitCodeTable(), so they follow those tables.
  std::string text =
      "Usage: tqm26-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
      "Reads and sets the parameters of TQM26 temperature modules on an RS-485 line.\n"
      "\n"
      "Commands:\n"
      "  ports                     serial devices: COM number, device, by-id name, access\n"
      "  read PARAM...             read parameters (values with their units)\n"
      "  set PARAM=VALUE...        write parameters, read each back and compare; a command\n"
      "                            takes no value (set restart=)\n"
      "  scan                      find answering modules: every port (--port, default\n"
      "                            COM1-16) at every rate, ports in parallel; with\n"
      "                            --stations A-B, stations A..B on one port at one rate\n"
      "                            (a silent station costs the wait for a reply's first\n"
      "                            byte; modules found are listed with sensor type and\n"
      "                            temperature, a doubled address is named)\n"
      "  watch PARAM... --interval S [--count N] [--csv FILE]\n"
      "                            read repeatedly, one row per read with an ISO 8601 time;\n"
      "                            a failed read is a row with its reason\n"
      "  dump                      every readable parameter as a JSON profile on stdout\n"
      "  apply FILE                write a profile's writable parameters, verify them by\n"
      "                            read-back and report what changed; --port repeated\n"
      "                            applies to several ports in parallel\n"
      "\n"
      "Options:\n"
      "  --port P        COM number (5 or COM5, the window's numbering: TQM26_PORTS and\n"
      "                  the window's setting Ports/Map map numbers to devices), device\n"
      "                  path, /dev/serial/by-id name, tcp://HOST:PORT or\n"
      "                  rfc2217://HOST:PORT (default COM1)\n"
      "  --baud B        1200, 2400, 4800, 9600, 19200 or 38400 (default 9600)\n"
      "  --parity P      N, O or E (default N)\n"
      "  --stop S        1, 1.5 or 2 (default 1)\n"
      "  --station N     station address 1..247, or 0 for the one module on the line (its\n"
      "                  reply carries its own address) (default 1)\n"
      "  --timeout MS    response timeout (default: both frames' time + 100 ms, + 300 ms\n"
      "                  on a network port)\n"
      "                  a write's 400 ms more (modules store the value before they echo);\n"
      "                  scan --stations: the wait for a reply's first byte, the\n"
      "                  request's time + the turnaround + one character + the\n"
      "                  adapter's latency\n"
      "  --retries N     further attempts after no answer or a damaged reply (default 2,\n"
      "                  scan 0)\n"
      "  --gap MS        idle time of the line before each request, for modules that need\n"
      "                  more than 3.5 characters (default: 3.5 characters)\n"
      "  --turnaround MS scan --stations: the time a module may take to start its\n"
      "                  reply (default 10: modules answer from about 4 ms; a slower\n"
      "                  one is still found, asked again with a longer wait)\n"
      "  --latency MS    scan --stations: the USB adapter's latency timer (default: the\n"
      "                  adapter's latency_timer in sysfs, 0 where it has none)\n"
      "  --settle MS     after a change of station or line settings, how long the module\n"
      "                  may take to answer at the new ones (default 2000)\n"
      "  --rs485[=BEFORE,AFTER]\n"
      "                  the kernel's RS-485 mode on an on-board UART: the driver switches\n"
      "                  the transmitter with RTS, on BEFORE ms before sending and off AFTER\n"
      "                  ms after (0..100, default 0,0); USB adapters refuse it\n"
      "  --json          one JSON object on stdout (read, set, scan, ports, apply)\n"
      "  -v, --verbose   every frame in hex with a timestamp on stderr\n"
      "  -h, --help      this text;  --version  the version\n"
      "\n"
      "Parameters (tqm26-cli read temperature sensor-type):\n";
  for (const Parameter& p : Parameters()) {
    // Access is "rw", "r " or " w"; any parameter that is not readable shows " w".
    std::string access = p.readable && p.writable ? "rw" : p.readable ? "r " : " w";
    std::string line = "  " + std::string(p.id);
    // Pads the indented id to 29 characters, always leaving at least one space. "  temperature"
    // (13 characters) grows to 29, while an id longer than 26 characters gets a single space.
    line.resize(std::max<std::size_t>(line.size() + 1, 29), ' ');
    line += access + "  " + std::string(p.description);
    const std::string range = RangeText(p);
    // The range in brackets is shown only for writable parameters whose range text is non-empty.
    if (p.writable && !range.empty()) line += " [" + range + "]";
    text += line + "\n";
  }
  text += "\nExit codes:\n";
  for (const ExitCodeRow& row : ExitCodeTable()) {
    // Each code is printed as its number through AsInt, in the table's order.
    text += "  " + std::to_string(AsInt(row.code)) + "  " + std::string(row.meaning) + "\n";
  }
  return text;
}

}  // namespace tqm::cli
