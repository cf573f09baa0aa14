/*
 * Tests the command-line parser and the command runner's early checks. ParseCommandLine returns a
 * variant of Options or UsageError. Parsed unwraps the Options and records a test failure when the
 * parser refuses. Tables of arguments check the accepted options, the text of each refusal and the
 * help text. A last table checks that cli::Run rejects bad parameter values with a usage exit
 * before it touches a port.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"

namespace tqm::cli {
namespace {

// On a refusal this returns default Options after ADD_FAILURE, so the calling test goes on but has
// already failed.
Options Parsed(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args);
  if (const auto* error = std::get_if<UsageError>(&line)) {
    ADD_FAILURE() << error->text;
    return {};
  }
  return std::get<Options>(line);
}

TEST(CommandLine, ReadsCommandArgumentsAndOptions) {
  // Mixes both forms, "--baud=19200" with an equals sign and "--parity E" with a separate value.
  // Positional words after options, such as sensor-type, still join args.
  const Options o = Parsed({"read", "temperature", "--port", "COM3", "--baud=19200", "--parity",
                            "E", "--stop", "1.5", "--station", "0", "--timeout", "250", "--retries",
                            "0", "sensor-type", "--json", "-v"});
  EXPECT_EQ(o.command, Command::Read);
  EXPECT_EQ(o.args, (std::vector<std::string>{"temperature", "sensor-type"}));
  EXPECT_EQ(o.ports, std::vector<std::string>{"COM3"});
  // The parity letter E maps to ParityKind::Even and stop "1.5" maps to StopSize::OneAndHalf.
  EXPECT_EQ(o.line, (LinkSettings{19200, ParityKind::Even, StopSize::OneAndHalf}));
  EXPECT_EQ(o.station, 0);
  EXPECT_EQ(o.timeout_ms, 250);
  EXPECT_EQ(o.retries, 0);
  EXPECT_TRUE(o.json && o.verbose);
}

// The habits of a real bus: an idle gap, the time a module may take after a change of its
// settings, and the kernel's RS-485 mode with or without its delays (never eating the next
// argument when given alone).
TEST(CommandLine, ReadsTheBusOptions) {
  const Options plain = Parsed({"read", "temperature"});
  EXPECT_EQ(plain.gap_ms, 0);
  EXPECT_FALSE(plain.settle_ms.has_value());
  EXPECT_FALSE(plain.rs485.has_value());
  // "--rs485" given alone takes no value, so "temperature" after it stays a parameter, and it
  // yields a default Rs485Mode.
  const Options o = Parsed({"read", "--rs485", "temperature", "--gap", "40", "--settle=5000"});
  EXPECT_EQ(o.args, std::vector<std::string>{"temperature"});
  EXPECT_EQ(o.gap_ms, 40);
  EXPECT_EQ(o.settle_ms, 5000);
  EXPECT_EQ(o.rs485, Rs485Mode{});
  // "2,100" is read as the BEFORE,AFTER pair. "on" gives the same default as the bare flag.
  EXPECT_EQ(Parsed({"read", "temperature", "--rs485=2,100"}).rs485, (Rs485Mode{2, 100}));
  EXPECT_EQ(Parsed({"read", "temperature", "--rs485=on"}).rs485, Rs485Mode{});
  // A scan's wait: the turnaround allowed and the adapter's latency, none unless given.
  const Options scan = Parsed({"scan", "--port", "1", "--stations", "1-247"});
  // Neither wait is set for a plain scan.
  EXPECT_FALSE(scan.turnaround_ms || scan.latency_ms);
  const Options waits = Parsed(
      {"scan", "--port", "1", "--stations", "1-247", "--turnaround", "25", "--latency=16"});
  EXPECT_EQ(waits.turnaround_ms, 25);
  EXPECT_EQ(waits.latency_ms, 16);
}

TEST(CommandLine, RefusesWithAReason) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{}, "no command"},
      {{"raed", "temperature"}, "unknown command raed"},
      {{"read"}, "at least one parameter"},
      {{"read", "temperature", "--baud", "9601"}, "--baud takes one of the module's rates"},
      {{"read", "temperature", "--parity", "X"}, "--parity takes N, O or E"},
      {{"read", "temperature", "--station", "248"}, "--station takes 0..247"},
      {{"read", "temperature", "--port"}, "--port needs a value"},
      {{"read", "temperature", "--port", "1", "--port", "2"}, "--port can be repeated only"},
      {{"read", "temperature", "--frobnicate"}, "unknown option --frobnicate"},
      {{"watch", "temperature"}, "watch needs --interval"},
      {{"watch", "temperature", "--interval", "0"}, "--interval takes seconds"},
      {{"scan", "--stations", "5-3", "--port", "1"}, "--stations takes A-B"},
      {{"scan", "--stations", "1-3"}, "exactly one --port"},
      {{"apply"}, "one profile file"},
      {{"apply", "p.json", "--port", "3", "--port", "3"}, "--port 3 is given twice"},
      {{"apply", "p.json", "--port", "3", "--stations", "1-5"}, "--stations belongs to scan"},
      {{"dump", "extra"}, "unexpected argument extra"},
      {{"read", "temperature", "--gap", "-1"}, "--gap takes milliseconds, 0..10000"},
      {{"read", "temperature", "--settle", "x"}, "--settle takes milliseconds"},
      {{"read", "temperature", "--rs485=1,101"}, "--rs485: The RS-485 mode \"1,101\" is not valid"},
      {{"read", "temperature", "--rs485=1"}, "BEFORE,AFTER"},
      {{"read", "temperature", "--rs485=off"}, "leave it out instead"},
      {{"scan", "--port", "1", "--stations", "1-5", "--latency", "256"},
       "--latency takes milliseconds, 0..255"},
      {{"scan", "--port", "1", "--stations", "1-5", "--turnaround", "-1"},
       "--turnaround takes milliseconds, 0..10000"},
      {{"scan", "--port", "1", "--turnaround", "20"}, "--turnaround belongs to scan --stations"},
      {{"read", "temperature", "--latency", "16"}, "--latency belongs to scan --stations"},
  };
  // Only a substring of each message is matched, so the full wording may grow. Every row must be a
  // UsageError, and ASSERT stops at the first row that parses.
  for (const auto& row : rows) {
    const CommandLine line = ParseCommandLine(row.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line));
    EXPECT_NE(std::get<UsageError>(line).text.find(row.says), std::string::npos)
        << std::get<UsageError>(line).text;
  }
}

TEST(CommandLine, HelpListsEveryCommandParameterAndExitCode) {
  // --help and --version are commands in their own right, and --version wins even after the read
  // command word.
  EXPECT_EQ(Parsed({"--help"}).command, Command::Help);
  EXPECT_EQ(Parsed({"read", "--version"}).command, Command::Version);
  const std::string help = HelpText();
  // "6  a value written" checks the exit-code table's row for code 6, and its exact spacing is
  // part of the match.
  for (const char* word : {"ports", "read PARAM", "set PARAM=VALUE", "scan", "watch", "dump",
                           "apply FILE", "sensor-calibration", "pwm-lower", "6  a value written"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

// Bad values are refused before any port is opened: the port named does not exist, and the
// answer is still a usage error, not a port failure.
TEST(Commands, BadValuesAreRefusedBeforeThePortIsOpened) {
  // Each row parses but carries a parameter or value that cli::Run must refuse on its own.
  const std::vector<std::vector<std::string>> rows = {
      {"set", "sensor-calibration=12.8"},
      {"set", "sensor-calibration=1.25"},
      {"set", "sensor-type=pt200"},
      {"set", "temperature=20"},
      {"set", "address-baud=0,9600"},
      {"set", "address-baud=5,9601"},
      {"set", "de-lead"},
      {"read", "restart"},
      {"watch", "nothing", "--interval", "1"},
  };
  for (auto args : rows) {
    // This path cannot exist, so if Run opened the port first, err would say "no such device" and
    // the exit code would not be Usage.
    args.insert(args.end(), {"--port", "/nonexistent/port"});
    SCOPED_TRACE(args[1]);
    std::ostringstream out, err;
    // Output goes to string streams so the error text can be searched and shown.
    EXPECT_EQ(cli::Run(Parsed(args), {out, err}), ExitCode::Usage) << err.str();
    EXPECT_EQ(err.str().find("no such device"), std::string::npos) << err.str();
  }
}

}  // namespace
}  // namespace tqm::cli
