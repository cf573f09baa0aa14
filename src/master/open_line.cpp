#include "master/open_line.h"

#include "master/net_line.h"
#include "serial/net_address.h"
#ifdef _WIN32
#include "master/win_line.h"
#else
#include "master/local_line.h"
#endif

namespace tqm::master {

OpenResult OpenLine(const std::string& device, const LinkSettings& settings,
                    const ITranslator& texts) {
  if (!HasNetScheme(device)) {
#ifdef _WIN32
    return OpenWinLine(device, settings);
#else
    return OpenLocalLine(device, settings);
#endif
  }
  const ParsedNetAddress parsed = ParseNetAddress(device, texts);
  if (!parsed.address) return LineError{LineFault::NotFound, parsed.refusal};
  return OpenNetLine(*parsed.address, settings);
}

}  // namespace tqm::master
