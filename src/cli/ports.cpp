/*
 * Turns a --port text into a device. A network address is checked and passed on as given. A number
 * or COMn name goes through the window's port numbering with the user's overrides, and any other
 * name goes to the platform's NamedPort. UserOverrides merges TQM26_PORTS with the "Ports/Map"
 * setting, and PortsNow builds the numbering from the devices listed at that moment. ResolvePort
 * calls PortsNow only for a number, so each such call lists the devices afresh.
 */
#include "cli/ports.h"

#include <algorithm>
#include <cstdlib>

#include "cli/window_settings.h"
#include "platform/english_texts.h"
#include "serial/net_address.h"

namespace tqm::cli {
namespace {

// True only for a nonempty run of ASCII digits; "" is false.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::map<int, std::string> UserOverrides(std::string* problem) {
  const char* env = std::getenv(kPortsEnvironmentVariable);
  // An unset variable is parsed as empty text, the same as an empty one.
  const PortOverrides from_env =
      ParsePortOverrides(env ? env : "", SystemPortNaming(), EnglishTexts());
  const PortOverrides from_setting =
      ParsePortOverrides(WindowPortMapSetting(), SystemPortNaming(), EnglishTexts());
  if (problem) {
    // The environment's error replaces what `problem` held; the setting's error is appended after
    // "; ".
    if (!from_env.ok())
      *problem = std::string(kPortsEnvironmentVariable) + ": " + from_env.error_text;
    if (!from_setting.ok()) {
      *problem +=
          (problem->empty() ? "" : "; ") + std::string("Ports/Map: ") + from_setting.error_text;
    }
  }
  // As in the window: the environment wins over the setting.
  return CombineOverrides(from_setting.ports, from_env.ports);
}

CurrentPorts PortsNow() {
  CurrentPorts now;
  // UserOverrides writes straight into now.problem, so a refused override text reaches the caller
  // together with the map.
  now.map = BuildPortMap(ListSerialDevices(), UserOverrides(&now.problem), SystemPortNaming());
  return now;
}

std::variant<PortTarget, PortRefusal> ResolvePort(const std::string& text) {
  // A network address is only checked here; its text is both label and device, with number 0.
  if (HasNetScheme(text)) {
    const ParsedNetAddress parsed = ParseNetAddress(text, EnglishTexts());
    if (!parsed.address) return PortRefusal{PortProblem::Usage, text + ": " + parsed.refusal};
    return PortTarget{text, text, 0};
  }
  std::string digits = text;
  // The COM prefix is dropped, in any case, only when something follows it: "com5" becomes "5",
  // while "COM" alone stays and goes to NamedPort.
  if (digits.size() > 3 && (digits[0] == 'C' || digits[0] == 'c') &&
      (digits[1] == 'O' || digits[1] == 'o') && (digits[2] == 'M' || digits[2] == 'm')) {
    digits = digits.substr(3);
  }
  if (AllDigits(digits)) {
    // More than three digits yields 0, so atoi cannot overflow and the range check refuses it:
    // "0005" is refused, while "007" is 7.
    const int number = digits.size() > 3 ? 0 : std::atoi(digits.c_str());
    if (number < 1 || number > kMaxPortNumber) {
      return PortRefusal{PortProblem::Usage, "port number " + text + " is not 1..100"};
    }
    const CurrentPorts now = PortsNow();
    const std::string label = "COM" + std::to_string(number);
    // On Windows COMn stands for COMn, listed or not: opening it says why not.
    const std::string device = now.map.Device(number);
    // A number with no device is NotFound, with a mapping hint and any override problem appended.
    if (device.empty()) {
      return PortRefusal{PortProblem::NotFound,
                         label + " stands for no device (map it with TQM26_PORTS, e.g. " +
                             std::to_string(number) + "=/dev/ttyUSB0)" +
                             (now.problem.empty() ? "" : "; " + now.problem)};
    }
    // The label names the device only when it differs: COM16 mapped to /dev/pts/3 gives "COM16
    // (/dev/pts/3)", while COM3 standing for COM3 gives "COM3".
    return PortTarget{device == label ? label : label + " (" + device + ")", device, number};
  }
  // Any other text, such as a path or a by-id name, is left to the platform's lookup.
  return NamedPort(text);
}

}  // namespace tqm::cli
