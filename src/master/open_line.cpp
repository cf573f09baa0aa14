#include "master/open_line.h"

#include "master/net_line.h"
#include "serial/net_address.h"

namespace tqm::master {

OpenResult OpenLine(const std::string& device, const LinkSettings& settings,
                    const ITranslator& texts) {
  if (!HasNetScheme(device)) return OpenLocalLine(device, settings);
  const ParsedNetAddress parsed = ParseNetAddress(device, texts);
  if (!parsed.address) return LineError{LineFault::NotFound, parsed.refusal};
  return OpenNetLine(*parsed.address, settings);
}

}  // namespace tqm::master
