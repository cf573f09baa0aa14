#include "cli/exit_codes.h"

namespace tqm::cli {
namespace {
constexpr ExitCodeRow kExitCodes[] = {
    {ExitCode::Done, "done"},
    {ExitCode::Usage,
     "usage: bad option, unknown parameter, value out of range or not a number, malformed "
     "profile (nothing was sent)"},
    {ExitCode::NoAnswer, "no answer from the module"},
    {ExitCode::Exception,
     "the module refused: exception reply (code and meaning printed), or a sensor fault"},
    {ExitCode::Corrupt, "corrupt reply: bad CRC, wrong length or wrong station"},
    {ExitCode::PortUnavailable, "the port cannot be opened (the reason is printed)"},
    {ExitCode::ReadBackDiffers, "a value written reads back differently"},
};
}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
  return kExitCodes;
}

}  // namespace tqm::cli
