/*
 * Opens a Windows COM port as an ILine and drives it with blocking ReadFile and WriteFile calls
 * bounded by the driver's COMMTIMEOUTS. OpenWinLine refuses RS-485, opens the device exclusively,
 * checks that it is a character device, wraps it in WinLine and configures it. Configure sets the
 * DCB from LineDcb and derives a one-character read gap and the write timeouts. Read then rewrites
 * the read timeouts for each deadline, and SetTimeouts carries the write timeouts over so they are
 * not lost.
 */
#include "master/win_line.h"

#include <timeapi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "master/line_timing.h"
#include "master/win_text.h"

namespace tqm::master {
namespace {

// A write that has not gone out after this long (plus its bytes' time) has stalled.
constexpr DWORD kWriteStallMs = 1000;

class WinLine : public ILine {
 public:
  WinLine(std::string port, HANDLE handle) : port_(std::move(port)), handle_(handle) {
    // Windows' timer runs at 15.6 ms unless asked; the serial driver's timeouts and the
    // exchange's inter-frame waits need it at 1 ms while a port is open.
    ::timeBeginPeriod(1);
  }
  ~WinLine() override {
    ::CloseHandle(handle_);
    ::timeEndPeriod(1);
  }
  // Copying is deleted, so no copy can close the handle or end the timer period a second time.
  WinLine(const WinLine&) = delete;
  WinLine& operator=(const WinLine&) = delete;

  std::optional<LineError> Configure(const LinkSettings& settings) override {
    DCB current{};
    current.DCBlength = sizeof current;
    if (!::GetCommState(handle_, &current)) return Refused(SystemMessage(::GetLastError()));
    const auto dcb = LineDcb(current, settings);
    if (const auto* why = std::get_if<std::string>(&dcb)) return Refused(*why);
    DCB wanted = std::get<DCB>(dcb);
    if (!::SetCommState(handle_, &wanted)) return Refused(SystemMessage(::GetLastError()));
    DWORD errors = 0;
    ::ClearCommError(handle_, &errors, nullptr);  // a break or overrun from before
    // A gap of one character ends a read; a write may take its bytes' time and the stall.
    const auto char_ms = static_cast<DWORD>(std::ceil(static_cast<double>(CharTime(settings)) / 1000.0));
    // CharTime is in µs and is rounded up to ms, so 1146 µs gives 2 ms. The gap is at least 1 ms
    // because a ReadIntervalTimeout of 0 turns the interval off.
    gap_ms_ = std::max<DWORD>(1, char_ms);
    // Windows bounds a write at multiplier × bytes + constant ms, so 8 bytes at 2 ms each allow
    // 1016 ms.
    write_timeouts_.WriteTotalTimeoutMultiplier = char_ms;
    write_timeouts_.WriteTotalTimeoutConstant = kWriteStallMs;
    if (!SetTimeouts(ReadTimeouts(0, gap_ms_))) return Refused(SystemMessage(::GetLastError()));
    return std::nullopt;
  }

  std::optional<LineError> Write(std::span<const uint8_t> bytes) override {
    DWORD written = 0;
    if (!::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return Lost(SystemMessage(::GetLastError()));
    }
    // When the total write timeout runs out, WriteFile still succeeds but with fewer bytes
    // written; that short count is the stall.
    if (written < bytes.size()) {
      return Lost("the write did not go out within " + std::to_string(kWriteStallMs) + " ms");
    }
    return std::nullopt;
  }

  ReadResult Read(std::span<uint8_t> buffer, Micros deadline) override {
    while (true) {
      const Micros left = deadline - SteadyClock().Now();
      // Rounded up to whole ms, so 2300 µs left waits 3 ms. The timeouts are set again on every
      // pass because the wait shrinks as the deadline nears.
      const DWORD wait_ms = left > 0 ? static_cast<DWORD>((left + 999) / 1000) : 0;
      if (!SetTimeouts(ReadTimeouts(wait_ms, gap_ms_))) {
        return *Lost(SystemMessage(::GetLastError()));
      }
      DWORD got = 0;
      // ReadFile returns once the buffer is full, a gap of gap_ms_ follows a byte, or the total
      // wait ends. Any bytes end this call, and the caller reads again for the rest.
      if (!::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return *Lost(SystemMessage(::GetLastError()));
      }
      if (got > 0) return std::size_t{got};
      // If nothing came but time is left because the driver returned early, the loop waits again
      // for what remains. A zero-wait read or a passed deadline returns 0 bytes.
      if (wait_ms == 0 || SteadyClock().Now() >= deadline) return std::size_t{0};
    }
  }

  void DiscardInput() override { ::PurgeComm(handle_, PURGE_RXCLEAR); }

  IClock& Clock() override { return SteadyClock(); }

 private:
  bool SetTimeouts(COMMTIMEOUTS timeouts) {
    timeouts.WriteTotalTimeoutMultiplier = write_timeouts_.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = write_timeouts_.WriteTotalTimeoutConstant;
    return ::SetCommTimeouts(handle_, &timeouts) != 0;
  }
  std::optional<LineError> Refused(const std::string& why) const {
    return LineError{LineFault::SettingsRefused,
                     port_ + ": the port does not take the line settings: " + why};
  }
  std::optional<LineError> Lost(const std::string& why) const {
    return LineError{LineFault::Lost, port_ + ": the port went away (" + why + ")"};
  }

  std::string port_;
  HANDLE handle_;
  DWORD gap_ms_ = 1;
  COMMTIMEOUTS write_timeouts_{};
};

BYTE ParityCode(ParityKind parity) {
  switch (parity) {
    case ParityKind::Odd:
      return ODDPARITY;
    case ParityKind::Even:
      return EVENPARITY;
    case ParityKind::Mark:
      return MARKPARITY;
    case ParityKind::Space:
      return SPACEPARITY;
    case ParityKind::None:
      break;
  }
  return NOPARITY;
}

}  // namespace

std::string DevicePathOf(const std::string& port) {
  // A name already in device form passes as it is; COM10 becomes \\.\COM10, the form Windows needs
  // for ports above COM9.
  if (port.starts_with("\\\\")) return port;
  return "\\\\.\\" + port;
}

std::variant<DCB, std::string> LineDcb(const DCB& current, const LinkSettings& settings) {
  if (settings.baud <= 0) return "no such rate " + std::to_string(settings.baud);
  // Windows takes 1.5 stop bits with 5 data bits only.
  if (settings.stop == StopSize::OneAndHalf) {
    return std::string("1.5 stop bits (a serial port sets 1 or 2 with 8 data bits)");
  }
  // Starts from the port's current DCB, so fields not set below keep the driver's values.
  DCB dcb = current;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(settings.baud);
  dcb.ByteSize = 8;
  dcb.Parity = ParityCode(settings.parity);
  dcb.StopBits = settings.stop == StopSize::Two ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = TRUE;
  // The driver checks parity only when a parity is chosen; data bits are always 8.
  dcb.fParity = settings.parity != ParityKind::None;
  // No hardware or XON/XOFF flow control is used, and DTR and RTS are held on. With fAbortOnError
  // off, a line error does not halt I/O until ClearCommError.
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  return dcb;
}

COMMTIMEOUTS ReadTimeouts(DWORD wait_ms, DWORD gap_ms) {
  COMMTIMEOUTS t{};
  if (wait_ms == 0) {
    t.ReadIntervalTimeout = MAXDWORD;  // with both totals 0: what is there, at once
    return t;
  }
  // Otherwise the read waits up to wait_ms for the first byte and ends at a gap of gap_ms after
  // any byte. The multiplier is 0, so the buffer's size adds no time.
  t.ReadIntervalTimeout = gap_ms;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = wait_ms;
  return t;
}

namespace {

LineFault FaultOfOpen(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return LineFault::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return LineFault::Busy;
    default:
      return LineFault::Other;
  }
}

}  // namespace

std::string OpenFailureReason(DWORD error) {
  const std::string system = SystemMessage(error);
  switch (FaultOfOpen(error)) {
    case LineFault::NotFound:
      return "no such port (" + system + ")";
    case LineFault::Busy:
      return "in use by another program (" + system + ")";
    default:
      return system;
  }
}

LineError OpenErrorOfSystem(const std::string& port, DWORD error) {
  return {FaultOfOpen(error), port + ": " + OpenFailureReason(error)};
}

OpenResult OpenWinLine(const std::string& port, const LinkSettings& settings,
                       const LineOptions& options, const ITranslator& texts) {
  // Before the port is opened: nothing is sent on a line whose direction nobody switches.
  if (options.rs485) {
    return LineError{LineFault::SettingsRefused,
                     Rs485RefusalText(port, ENOTTY, options.rs485_setting, texts)};
  }
  const std::wstring path = WideOf(DevicePathOf(port));
  // Share mode 0 opens the port exclusively: a port another program holds fails with access denied
  // or a sharing violation, which becomes Busy.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OpenErrorOfSystem(port, ::GetLastError());
  // A path that opens but is not a character device is closed and refused.
  if (::GetFileType(handle) != FILE_TYPE_CHAR) {
    ::CloseHandle(handle);
    return LineError{LineFault::Other, port + ": not a serial port"};
  }
  auto line = std::make_unique<WinLine>(port, handle);
  // On failure, `line` is destroyed here, which closes the handle and ends the timer period.
  if (auto error = line->Configure(settings)) return *error;
  return std::unique_ptr<ILine>(std::move(line));
}

}  // namespace tqm::master
