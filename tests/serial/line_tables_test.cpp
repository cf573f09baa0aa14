/*
 * Checks the serial line tables after InitLineTables. The baud lookup maps each listed rate to its
 * table index and any other rate, including zero and negative ones, to -1. A repeated init leaves
 * the entries as they are. The parity, data-bit and stop-bit codes OR together into one mode
 * value.
 */
#include "serial/line_tables.h"

#include <gtest/gtest.h>

namespace tqm {
namespace {

TEST(LineTables, LookupBaudCodeFindsEveryTableRateAndNothingElse) {
  InitLineTables();
  struct Row {
    int32_t rate;
    int32_t code;
  } rows[] = {{50, 0},     {75, 1},     {300, 5},    {1200, 7},    {9600, 12},
              {19200, 13}, {38400, 14}, {57600, 15}, {115200, 16}, {921600, 19},
              {56000, -1}, {43000, -1}, {0, -1},     {-9600, -1},  {96000, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rate);
    EXPECT_EQ(LookupBaudCode(r.rate), r.code);
  }
}

TEST(LineTables, ASecondInitChangesNothing) {
  InitLineTables();
  BaudNames[0] = "1";  // a later init must not refill the tables
  InitLineTables();
  EXPECT_EQ(BaudNames[0], "1");
  // BaudNames is global state that later tests in the same process share, so the changed entry is
  // put back before the test ends.
  BaudNames[0] = "50";
  EXPECT_TRUE(LineTablesReady);
}

TEST(LineTables, CodesCombineIntoOneModeValue) {
  InitLineTables();
  auto mode = [](int parity, int data, int stop) {
    return ParityCodes[parity] | DataBitsCodes[data] | StopBitsCodes[stop];
  };
  EXPECT_EQ(mode(0, 3, 0), 3);   // 8 N 1
  EXPECT_EQ(mode(2, 3, 0), 11);  // 8 O 1: Odd is entry 2, after Even
  EXPECT_EQ(mode(1, 3, 0), 27);  // 8 E 1
  EXPECT_EQ(mode(0, 3, 1), 7);   // 8 N 2
  EXPECT_EQ(ParityNames[1], "Even");
  EXPECT_EQ(ParityNames[2], "Odd");
}

}  // namespace
}  // namespace tqm
