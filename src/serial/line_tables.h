#pragma once
// The vocabulary of serial line settings: texts and the serial layer's codes for baud
// rate, parity, data bits and stop bits. Process-wide, filled once, read-only after.

#include <array>
#include <cstdint>
#include <string>

namespace tqm {

extern std::array<std::string, 20> BaudNames;
extern std::array<int16_t, 20> BaudCodes;
extern std::array<std::string, 5> ParityNames;
extern std::array<int16_t, 5> ParityCodes;
extern std::array<std::string, 4> DataBitsNames;
extern std::array<int16_t, 4> DataBitsCodes;
extern std::array<std::string, 2> StopBitsNames;
extern std::array<int16_t, 2> StopBitsCodes;
extern bool LineTablesReady;

// Fills the eight tables; later calls change nothing.
void InitLineTables();

// The baud code of a rate in bits per second, or -1 when the table has no such rate.
// Reads the tables only: InitLineTables must have run (constructing a cComm does it).
int32_t LookupBaudCode(int32_t baudrate);

}  // namespace tqm
