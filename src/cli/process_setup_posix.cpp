/*
 * Ignores SIGPIPE process-wide, so writes to a gone peer return errors.
 */
#include <csignal>

#include "cli/process_setup.h"

namespace tqm::cli {

void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tqm::cli
