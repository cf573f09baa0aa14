#pragma once
// Which serial device stands behind each port number 1..100 of the tool.
//
// Windows: port n is "COMn".
// Linux: fixed numbers for the usual device names, so that a number means the same device
// on every machine and the search over ports 1..16 reaches USB RS-485 adapters first:
//   /dev/ttyUSB0..7 -> 1..8,  /dev/ttyACM0..7 -> 9..16,  /dev/ttyS0..15 -> 17..32.
// These numbers hold whether or not the device is present now, so an adapter plugged in
// later is found under its number without a new listing. Every other listed device
// (ttyUSB8, ttyAMA0, rfcomm0, ...) takes the free numbers from 33 on, in natural name order
// (ttyUSB9 before ttyUSB10); devices beyond number 100 are left out, as the tool lists no
// higher port.
//
// Overrides "n=device,n=device" (the environment variable TQM26_PORTS and the setting
// "Ports/Map") win over all of that: number n goes to the given device (any path, a
// pseudo-terminal or a stable /dev/serial/by-id/... link included), and that device leaves
// its automatic number, so no device stands behind two numbers. A listed device whose fixed
// number an override took joins the others from 33 on. Names are compared as written:
// a by-id link and the ttyUSB name it points to count as two devices. A network port
// ("rfc2217://gateway:4001", "tcp://[::1]:4001", see serial/net_address.h) is kept as
// written; an entry whose address does not parse is refused with the parser's reason.
//
// Everything here is plain data in, plain data out, so the rules are tested without devices.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"
#include "serial/serial_layer.h"

namespace tqm {

enum class PortNaming { Linux, Windows };

// The highest port number the tool lists, searches or maps.
inline constexpr int kMaxPortNumber = 100;
// The environment variable with port overrides; it wins over the setting "Ports/Map".
inline constexpr const char* kPortsEnvironmentVariable = "TQM26_PORTS";

enum class PortMapError { None, MalformedEntry, PortOutOfRange, DuplicatePort, DuplicateDevice };

// Port overrides read from a text, and the entries refused. Each entry stands alone: a
// refused one is named with its reason and left out, and the good ones apply, so one typo
// in a hand-written map costs that entry only (and the user is told which).
struct PortOverrides {
  PortMapError error = PortMapError::None;  // the first refusal's kind
  std::string error_text;                   // every refusal, one line each; empty when none
  std::vector<std::string> refused;         // the refused entries, as written
  std::map<int, std::string> ports;
  bool ok() const { return error == PortMapError::None; }
};

// Reads "3=/dev/pts/4,5=/dev/ttyUSB1": entries separated by commas, blanks around numbers,
// devices and entries ignored, empty entries skipped. Numbers 1..100. On Linux a bare
// name ("ttyUSB1") means "/dev/ttyUSB1"; on Windows "com7" means "COM7". An entry without
// "=", without a number, with a number outside 1..100, with an empty or blank-holding
// device, or a number or device an earlier entry already took, is refused. Refusals are
// worded in the language of `texts`.
PortOverrides ParsePortOverrides(std::string_view text, PortNaming naming,
                                 const ITranslator& texts = SourceTexts());

// `higher` wins over `lower`, by number and by device: an entry of `lower` whose number or
// device `higher` names is dropped.
std::map<int, std::string> CombineOverrides(const std::map<int, std::string>& lower,
                                            const std::map<int, std::string>& higher);

// The fixed number of a device name on Linux (0 when it has none); on Windows n for "COMn".
int FixedPortNumber(std::string_view device, PortNaming naming);

// Natural order of device names: runs of digits compare as numbers.
bool NaturalLess(std::string_view a, std::string_view b);

class PortMap {
 public:
  PortMap() = default;
  explicit PortMap(std::map<int, std::string> entries) : entries_(std::move(entries)) {}
  // The device behind `port`, or "" when the number stands for none.
  std::string Device(int port) const;
  const std::map<int, std::string>& Entries() const { return entries_; }

 private:
  std::map<int, std::string> entries_;
};

// A link of /dev/serial/by-id (named after the adapter's maker, model and serial number,
// so it stays the same whatever ttyUSB number the adapter gets) and the device it leads to.
inline constexpr std::string_view kStableNameFolder = "/dev/serial/by-id/";
struct DeviceLink {
  std::string link;    // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
  std::string target;  // "/dev/ttyUSB0"
};

// How the user knows `device` (a port map's device): a by-id link named in an override
// stands for the device it leads to; a device node is named by the link leading to it.
// A device with no link (a pseudo-terminal, a network address) has no stable name.
ISerialLayer::Identity IdentifyDevice(std::string_view device, const std::vector<DeviceLink>& links);

// The map for `listed` devices (as the system lists them, full paths on Linux) and
// `overrides` (already parsed and combined).
PortMap BuildPortMap(const std::vector<std::string>& listed,
                     const std::map<int, std::string>& overrides, PortNaming naming);

}  // namespace tqm
