/*
 * Reads the RS-485 setting text into an Rs485Mode and words the refusals. On Linux it puts a port
 * in the mode with TIOCSRS485, first saving the old settings with TIOCGRS485 into an Rs485Previous
 * so that RestoreRs485Mode can put them back. RestoreRs485Mode needs the Rs485Previous that
 * SetRs485Mode filled. On other systems SetRs485Mode reports ENOTTY and the restore does nothing.
 */
#include "serial/rs485_mode.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#ifdef __linux__
#include <sys/ioctl.h>
#endif

namespace tqm {
namespace {

// The whole text must be digits: no blanks and no sign. "5 " is refused because parsing stops
// before the blank, and so is anything above 100.
std::optional<uint32_t> Delay(std::string_view text) {
  uint32_t ms = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, ms);
  if (text.empty() || ec != std::errc() || ptr != end || ms > kMaxRs485DelayMs) return std::nullopt;
  return ms;
}

}  // namespace

// Words are compared exactly, so "ON" is refused. Example: "1,0" gives delays 1 and 0. "1,2,3" is
// refused because the second half "2,3" does not parse whole.
Rs485Setting ParseRs485Setting(std::string_view text, const ITranslator& texts) {
  if (text.empty() || text == "off") return {};
  if (text == "on") return {Rs485Mode{}, {}};
  const auto comma = text.find(',');
  if (comma != std::string_view::npos) {
    const auto before = Delay(text.substr(0, comma));
    const auto after = Delay(text.substr(comma + 1));
    if (before && after) return {Rs485Mode{*before, *after}, {}};
  }
  return {std::nullopt,
          WithArgs(texts.translate("SerialPort",
                                   "RS-485 模式“%1”无效：应为 on，或“发送前延时,发送后延时”"
                                   "（毫秒，各 0 到 100），如 1,0"),
                   {text})};
}

std::string Rs485RefusalText(std::string_view device, int error_number, std::string_view setting,
                             const ITranslator& texts) {
  // ENOTTY, the driver having no RS-485 mode, gets its own wording; any other errno is named
  // through strerror.
  if (error_number == ENOTTY) {
    return WithArgs(texts.translate("SerialPort",
                                    "%1 的驱动没有 RS-485 模式（USB 转换器和伪终端都没有）："
                                    "请改用能自动切换收发方向的 RS-485 转换器，或去掉 %2"),
                    {device, setting});
  }
  return WithArgs(texts.translate("SerialPort",
                                  "%1 不接受 RS-485 模式（%2）：请改用能自动切换收发方向的 "
                                  "RS-485 转换器，或去掉 %3"),
                  {device, std::strerror(error_number), setting});
}

#ifdef __linux__
serial_rs485 Rs485Request(const Rs485Mode& mode) {
  serial_rs485 request{};
  // Only these two flags are set; value-initialisation leaves every other flag clear. The min
  // keeps delays in range even for modes that did not come from ParseRs485Setting.
  request.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  request.delay_rts_before_send = std::min(mode.delay_before_ms, kMaxRs485DelayMs);
  request.delay_rts_after_send = std::min(mode.delay_after_ms, kMaxRs485DelayMs);
  return request;
}

int SetRs485Mode(int fd, const Rs485Mode& mode, Rs485Previous& previous) {
  // The old settings are read before the change. If that read fails, known stays false and
  // RestoreRs485Mode leaves the port alone. errno is read right after the failing call.
  previous.known = ::ioctl(fd, TIOCGRS485, &previous.settings) == 0;
  serial_rs485 request = Rs485Request(mode);
  return ::ioctl(fd, TIOCSRS485, &request) == 0 ? 0 : errno;
}

void RestoreRs485Mode(int fd, const Rs485Previous& previous) {
  if (!previous.known) return;
  serial_rs485 settings = previous.settings;
  (void)::ioctl(fd, TIOCSRS485, &settings);
}
#else
// Without the kernel call every port answers like a driver without the mode, so callers show the
// same ENOTTY refusal.
int SetRs485Mode(int, const Rs485Mode&, Rs485Previous& previous) {
  previous.known = false;
  return ENOTTY;
}

void RestoreRs485Mode(int, const Rs485Previous&) {}
#endif

}  // namespace tqm
