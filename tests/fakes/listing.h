#pragma once
// Compares a table's listing with its checked-in copy. A table that is meant to change only
// on purpose (the window's controls, its layout) is listed as text; on a difference the test
// names the first line that differs and writes the whole new listing beside the build, so it
// can be read and, when the change was meant, copied over the checked-in one.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tqm {

inline std::vector<std::string> ListingLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void ExpectListing(const std::string& actual, const char* listing_path,
                          const char* actual_path) {
  std::ifstream file(listing_path);
  ASSERT_TRUE(file) << "missing " << listing_path;
  std::stringstream expected;
  expected << file.rdbuf();
  if (actual == expected.str()) return;
  std::ofstream(actual_path) << actual;
  const auto want = ListingLines(expected.str());
  const auto got = ListingLines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "(end)";
    const std::string g = i < got.size() ? got[i] : "(end)";
    if (w != g) {
      FAIL() << "line " << i + 1 << "\n  listing: " << w << "\n  table:   " << g
             << "\nthe whole listing is in " << actual_path;
    }
  }
}

}  // namespace tqm
