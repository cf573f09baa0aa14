// The setting Ports/RS485 as the user writes it by hand.

#include "serial/rs485_setting.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

// This parser returns an optional request. Spaces around words and numbers are ignored and words
// match in any case, so "  " and "OFF" give the same default request as the empty text.
TEST(Rs485Setting, ReadsOnOffAndTwoDelays) {
  const struct {
    const char* text;
    Rs485Request request;
  } rows[] = {
      {"", {}},
      {"  ", {}},
      {"off", {}},
      {"OFF", {}},
      {"on", {true, 0, 0}},
      {" On ", {true, 0, 0}},
      {"1,2", {true, 1, 2}},
      {" 0 , 100 ", {true, 0, 100}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const auto read = ParseRs485Setting(r.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, r.request);
  }
}

// Refused forms include a delay over 100, a decimal, a word mixed with a number, and two numbers
// separated by a space instead of a comma.
TEST(Rs485Setting, RefusesWhatItCannotRead) {
  for (const char* text :
       {"yes", "1", "1,", ",1", "1,2,3", "-1,0", "0,101", "1.5,0", "on,1", "1 2"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseRs485Setting(text).has_value());
  }
}

}  // namespace
}  // namespace tqm
