#pragma once
// One row of a table of port names, as Linux's and Windows' tests of ResolvePort write them:
// a name the tool refuses as a usage error (no device expected), or the device it resolves
// to (and, where the row gives one, the label the tool shows for it).

#include <gtest/gtest.h>

#include <string>

#include "cli/ports.h"

namespace tqm::cli {

inline void ExpectResolved(const std::string& text, const std::string& device,
                           const std::string& label = {}) {
  SCOPED_TRACE(text);
  const auto resolved = ResolvePort(text);
  if (device.empty()) {
    ASSERT_TRUE(std::holds_alternative<PortRefusal>(resolved));
    EXPECT_EQ(std::get<PortRefusal>(resolved).problem, PortProblem::Usage);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<PortTarget>(resolved))
      << std::get<PortRefusal>(resolved).text;
  EXPECT_EQ(std::get<PortTarget>(resolved).device, device);
  if (!label.empty()) {
    EXPECT_EQ(std::get<PortTarget>(resolved).label, label);
  }
}

}  // namespace tqm::cli
