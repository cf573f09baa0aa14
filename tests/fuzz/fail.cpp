/*
 * Reports a fuzz finding on standard error and aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"

namespace tqm::fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace tqm::fuzz
