/*
 * Translates between the module's framing, the command line's words and termios. FromTermios reads
 * what a program left on the pseudo-terminal, and SameFraming decides whether a module at given
 * settings would understand it. ToTermios goes the other way. kSpeeds links termios speed codes
 * and baud rates in both directions.
 */
#include "sim/line_settings.h"

#include <algorithm>

namespace tqm::sim {
namespace {

struct SpeedRow {
  speed_t code;
  int32_t baud;
};

constexpr SpeedRow kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

std::optional<int32_t> BaudOf(speed_t code) {
  for (const auto& row : kSpeeds) {
    if (row.code == code) return row.baud;
  }
  return std::nullopt;
}

speed_t CodeOf(int32_t baud) {
  for (const auto& row : kSpeeds) {
    if (row.baud == baud) return row.code;
  }
  // Rates outside the table map to B0, which FromTermios reads back as no framing.
  return B0;
}

}  // namespace

std::optional<Parity> ParityNamed(const std::string& word) {
  // Matching is exact and case-sensitive: "None" gives nothing.
  if (word == "none") return Parity::None;
  if (word == "odd") return Parity::Odd;
  if (word == "even") return Parity::Even;
  return std::nullopt;
}

std::optional<StopBits> StopBitsNamed(const std::string& word) {
  if (word == "1") return StopBits::One;
  if (word == "1.5") return StopBits::OneAndHalf;
  if (word == "2") return StopBits::Two;
  return std::nullopt;
}

std::optional<uint8_t> BaudPosition(int32_t baud) {
  const auto it = std::find(kBaudByPosition.begin(), kBaudByPosition.end(), baud);
  if (it == kBaudByPosition.end()) return std::nullopt;
  // The index in the list: 9600 gives 3.
  return static_cast<uint8_t>(it - kBaudByPosition.begin());
}

bool SimulatedRate(int32_t baud) {
  return BaudPosition(baud) ||
         std::find(kLineOnlyRates.begin(), kLineOnlyRates.end(), baud) != kLineOnlyRates.end();
}

std::optional<ProgramFraming> FromTermios(const termios& t) {
  // Only the output speed is read; the input speed is ignored.
  const auto baud = BaudOf(cfgetospeed(&t));
  if (!baud) return std::nullopt;
  if ((t.c_cflag & CSIZE) != CS8) return std::nullopt;
#ifdef CMSPAR
  if (t.c_cflag & CMSPAR) return std::nullopt;
#endif
  ProgramFraming program;
  program.baud = *baud;
  // PARODD alone counts: the pty driver has cleared the PARENB that came with it.
  if (t.c_cflag & PARODD) {
    program.parity = ParityShown::Odd;
  } else if ((t.c_cflag & PARENB) || (t.c_iflag & INPCK)) {
    program.parity = ParityShown::Even;
  }
  program.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  return program;
}

termios ToTermios(const LineSettings& line) {
  termios t{};
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  if (line.parity != Parity::None) t.c_cflag |= PARENB;
  if (line.parity == Parity::Odd) t.c_cflag |= PARODD;
  // Both 1.5 and 2 stop bits set CSTOPB.
  if (line.stop != StopBits::One) t.c_cflag |= CSTOPB;
  // With VMIN and VTIME at 0, a read returns at once with whatever bytes are waiting, possibly
  // none.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  const speed_t code = CodeOf(line.baud);
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  return t;
}

bool SameFraming(const LineSettings& module, const std::optional<ProgramFraming>& program) {
  if (!program || program->baud != module.baud) return false;
  // A program at two stop bits pairs with a module at 1.5 or 2; a program at one pairs only with a
  // module at one.
  if (program->twoStopBits != (module.stop != StopBits::One)) return false;
  switch (program->parity) {
    case ParityShown::Odd:
      return module.parity == Parity::Odd;
    case ParityShown::Even:
      return module.parity == Parity::Even;
    case ParityShown::NoneOrEven:
      return module.parity != Parity::Odd;
  }
  // Reached only for a parity value outside the enum.
  return false;
}

std::string Describe(const LineSettings& line) {
  // Indexed by the enum's value, so this order must follow Parity: 9600 with even parity and one
  // stop bit gives "9600 8E1".
  static constexpr const char* kParity[] = {"N", "O", "E"};
  static constexpr const char* kStop[] = {"1", "1.5", "2"};
  return std::to_string(line.baud) + " 8" + kParity[static_cast<int>(line.parity)] +
         kStop[static_cast<int>(line.stop)];
}

std::string Describe(const std::optional<ProgramFraming>& program) {
  if (!program) return "(no usable framing)";
  // The order follows ParityShown, NoneOrEven first: 19200 with invisible parity and two stop bits
  // gives "19200 8N/E2".
  static constexpr const char* kParity[] = {"N/E", "E", "O"};
  return std::to_string(program->baud) + " 8" + kParity[static_cast<int>(program->parity)] +
         (program->twoStopBits ? "2" : "1");
}

}  // namespace tqm::sim
