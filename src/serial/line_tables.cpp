/*
 * Holds the process-wide line-setting tables, which stay empty until InitLineTables fills them on
 * its first call. The LineTablesReady flag makes every later call return at once, so each user may
 * call it before reading. A baud rate's code is its index, and the other code tables hold the bit
 * values that DecodeLineMode expects.
 */
#include "serial/line_tables.h"

namespace tqm {

std::array<std::string, 20> BaudNames;
std::array<int16_t, 20> BaudCodes{};
std::array<std::string, 5> ParityNames;
std::array<int16_t, 5> ParityCodes{};
std::array<std::string, 4> DataBitsNames;
std::array<int16_t, 4> DataBitsCodes{};
std::array<std::string, 2> StopBitsNames;
std::array<int16_t, 2> StopBitsCodes{};
bool LineTablesReady = false;

void InitLineTables() {
  if (LineTablesReady) return;
  BaudNames = {"50",    "75",    "110",    "134",    "150",    "300",   "600",
               "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
               "38400", "57600", "115200", "230400", "460800", "921600"};
  for (int16_t i = 0; i < 20; ++i) BaudCodes[i] = i;
  // Even comes before Odd here; the open call's parity choice (0 none, 1 odd, 2 even)
  // must never index this table.
  ParityNames = {"None", "Even", "Odd", "Mark", "Space"};
  ParityCodes = {0x00, 0x18, 0x08, 0x28, 0x38};
  DataBitsNames = {"5", "6", "7", "8"};
  DataBitsCodes = {0, 1, 2, 3};
  StopBitsNames = {"1", "2"};
  StopBitsCodes = {0, 4};
  LineTablesReady = true;
}

// Empty names are skipped, so every rate gives -1 until the tables are filled; after that, 9600
// matches entry 12 and returns code 12.
int32_t LookupBaudCode(int32_t baudrate) {
  for (std::size_t i = 0; i < BaudNames.size(); ++i) {
    if (!BaudNames[i].empty() && std::stol(BaudNames[i]) == baudrate) return BaudCodes[i];
  }
  return -1;
}

}  // namespace tqm
