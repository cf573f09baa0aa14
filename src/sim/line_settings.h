#pragma once
// The module's serial framing (baud rate, parity, stop bits) and how it is compared with the
// framing a program set on the simulator's pseudo-terminal.

#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tqm::sim {

enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2 };
enum class StopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

// Rates the module can run at, in the order of the baud-rate position in the address-baud register.
inline constexpr std::array<int32_t, 6> kBaudByPosition = {1200, 2400, 4800, 9600, 19200, 38400};

// Rates the simulated line also runs at, below the module's own list: the search tries
// them first on every port, so a module found there must be possible to simulate.
inline constexpr std::array<int32_t, 2> kLineOnlyRates = {300, 600};

struct LineSettings {
  int32_t baud = 9600;
  Parity parity = Parity::None;
  StopBits stop = StopBits::One;
  bool operator==(const LineSettings&) const = default;
};

// The words of the command line for parity ("none", "odd", "even") and stop bits ("1", "1.5",
// "2"); nothing for any other word.
std::optional<Parity> ParityNamed(const std::string& word);
std::optional<StopBits> StopBitsNamed(const std::string& word);

// Position of `baud` in kBaudByPosition, or nothing for a rate the module cannot run at.
std::optional<uint8_t> BaudPosition(int32_t baud);
// Whether the simulator can run at `baud`: a rate of the module's list or of kLineOnlyRates.
bool SimulatedRate(int32_t baud);

// What the framing a program set on a pseudo-terminal still shows of its parity. The Linux
// pty driver keeps the rate, CSTOPB and PARODD that a program sets, but clears PARENB and
// forces 8 data bits; so odd parity stays visible, while even parity looks like none unless
// the program also switched on input parity checking (INPCK, as libmodbus does; Qt does not).
enum class ParityShown : uint8_t { NoneOrEven, Even, Odd };

struct ProgramFraming {
  int32_t baud = 9600;
  ParityShown parity = ParityShown::NoneOrEven;
  bool twoStopBits = false;
  bool operator==(const ProgramFraming&) const = default;
};

// The framing a program set on the line, read from its termios. Nothing when no rate is set
// (B0, as the simulator leaves the line while no program has configured it), for a rate
// outside the standard table, for other than 8 data bits, or for mark/space parity: framing
// that no module setting can match.
std::optional<ProgramFraming> FromTermios(const termios& t);

// The termios (raw, 8 data bits, no flow control) of a program at `line`.
termios ToTermios(const LineSettings& line);

// Whether the module at `module` and a program at `program` understand each other. Stop
// bits count strictly, so that a wrong setting shows (a real receiver checks only the first
// stop bit and would often get by); a module at 1.5 stop bits pairs with a program at 2, since
// 8-bit termios has no 1.5. Parity counts as far as the line shows it: a program whose even
// parity is invisible is taken to be at whichever of none and even the module is at.
bool SameFraming(const LineSettings& module, const std::optional<ProgramFraming>& program);

// "9600 8N1" style text for logs and messages.
std::string Describe(const LineSettings& line);
std::string Describe(const std::optional<ProgramFraming>& program);

}  // namespace tqm::sim
