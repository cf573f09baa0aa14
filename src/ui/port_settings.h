#pragma once
// The port panel's two remembered values and the port list's entry texts.
//
// "ComPort" holds the port NUMBER (3 for "COM3"), not the entry's position: the list holds
// only the ports that opened at load, so a position would name another port as soon as a
// port appears or goes away, while a number still names the same port, or nothing.
// "Baudrate" holds the position of the chosen entry in the baud-rate list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/control_interfaces.h"

namespace tqm {

inline constexpr std::string_view kSettingsSection = "Config";
inline constexpr std::string_view kComPortKey = "ComPort";
inline constexpr std::string_view kBaudrateKey = "Baudrate";
// The refused devices (as named in the start-up message) whose message the user asked not
// to see again; a different set of refused devices brings the message back.
inline constexpr std::string_view kHiddenRefusedPortsKey = "HiddenRefusedPorts";

// A stored decimal whole number: optional sign, digits, spaces around; anything else
// (empty, "3.0", "COM3", beyond 32 bits) is not a number and is ignored by the reader.
std::optional<int32_t> ParseStoredNumber(std::string_view text);

// "COM" followed by the port number in decimal, and back (nullopt for another text).
std::string PortEntryText(int32_t port);
std::optional<int32_t> PortOfEntry(std::string_view entry);

// Selects the first entry that reads `entry`; false, and the list unchanged, when none does.
bool SelectEntry(IListBox& list, std::string_view entry);

}  // namespace tqm
