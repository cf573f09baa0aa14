/*
 * Sends a device name without a network scheme to the platform's serial opener. Otherwise it
 * parses the address and opens a network line, refusing the RS-485 option there.
 */
#include "master/open_line.h"

#include "master/net_line.h"
#include "serial/net_address.h"
#ifdef _WIN32
#include "master/win_line.h"
#endif

namespace tqm::master {

OpenResult OpenLine(const std::string& device, const LinkSettings& settings,
                    const ITranslator& texts, const LineOptions& options) {
  if (!HasNetScheme(device)) {
#ifdef _WIN32
    return OpenWinLine(device, settings, options, texts);
#else
    return OpenLocalLine(device, settings, options, texts);
#endif
  }
  const ParsedNetAddress parsed = ParseNetAddress(device, texts);
  if (!parsed.address) return LineError{LineFault::NotFound, parsed.refusal};
  // Checked only after the address parses, so a malformed address reports the parser's reason
  // first.
  if (options.rs485) {
    return LineError{LineFault::SettingsRefused,
                     device + ": the RS-485 mode belongs to a local serial port; a device " +
                         "server switches its own port's direction (leave out " +
                         options.rs485_setting + ")"};
  }
  return OpenNetLine(*parsed.address, settings, texts);
}

}  // namespace tqm::master
