#pragma once
// What the user reads when a port cannot be opened or is lost while open: which device,
// what went wrong and what to do about it, in the language of `texts` (Chinese texts of
// the context "SerialPort", platform/texts.h).

#include <string>

#include "platform/texts.h"
#include "serial/serial_layer.h"

namespace tqm {

// `device` is the device behind `port` ("" when the number stands for none); `detail` is
// the system's own wording, added where the reason alone would not help.
std::string OpenFailureText(OpenFailure why, int port, const std::string& device,
                            const std::string& detail, const ITranslator& texts = SourceTexts());

// The text for a device that went away while open (an adapter pulled out, a hang-up).
std::string PortLostText(const std::string& device, const ITranslator& texts = SourceTexts());

}  // namespace tqm
