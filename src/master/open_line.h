#pragma once
// Opens the line a front end names: a device path (a /dev/serial/by-id name included; on
// Windows a COM port, "COM5" or "\\.\COM5") or a network address (tcp://HOST:PORT,
// rfc2217://HOST:PORT). The one place that tells them apart, so every front end reaches a
// serial device server the same way.

#include <string>

#include "master/local_line.h"
#include "platform/texts.h"

namespace tqm::master {

// A malformed network address is refused as NotFound with the parser's reason, worded in
// the language of `texts`, as are a device server's refusals. The RS-485 mode of `options`
// belongs to a local port; a network port asked for it is refused.
OpenResult OpenLine(const std::string& device, const LinkSettings& settings,
                    const ITranslator& texts = SourceTexts(), const LineOptions& options = {});

}  // namespace tqm::master
