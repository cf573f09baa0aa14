#pragma once
// What the user reads when a port cannot be opened or is lost while open: which device,
// what went wrong and what to do about it (Simplified Chinese, like the rest of the tool).

#include <string>

#include "serial/serial_layer.h"

namespace tqm {

// `device` is the device behind `port` ("" when the number stands for none); `detail` is
// the system's own wording, added where the reason alone would not help.
std::string OpenFailureText(OpenFailure why, int port, const std::string& device,
                            const std::string& detail);

// The text for a device that went away while open (an adapter pulled out, a hang-up).
std::string PortLostText(const std::string& device);

}  // namespace tqm
