/*
 * Sets the console output code page to UTF-8 before any text.
 */
#include <windows.h>

#include "cli/process_setup.h"

namespace tqm::cli {

void PrepareProcess() {
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tqm::cli
