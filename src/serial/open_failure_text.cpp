/*
 * Builds the message the user reads for a port that failed to open or was lost. One translated
 * text is chosen per OpenFailure, and the port number, the device and, for some reasons, the
 * system's detail are filled in.
 */
#include "serial/open_failure_text.h"

// Each text is one literal: lupdate does not join adjacent ones.
namespace tqm {
namespace {
std::string WithDetail(std::string text, const std::string& detail, const ITranslator& texts) {
  // The detail is added in translated parentheses only when there is one, so an empty detail
  // leaves the text unchanged.
  if (!detail.empty()) text += WithArgs(texts.translate("SerialPort", "（%1）"), {detail});
  return text;
}
}  // namespace

std::string OpenFailureText(OpenFailure why, int port, const std::string& device,
                            const std::string& detail, const ITranslator& texts) {
  const std::string n = std::to_string(port);
  switch (why) {
    case OpenFailure::None:
      return {};
    case OpenFailure::NotFound:
      // An empty device means the number maps to no device, so the text uses the number twice: as
      // the port and in the example mapping.
      if (device.empty()) {
        return WithArgs(texts.translate("SerialPort",
                                        "端口 %1 没有对应的串口设备（可用环境变量 TQM26_PORTS 或设置 Ports/Map 指定，如 %1=/dev/ttyUSB0）"),
                        {n});
      }
      return WithArgs(texts.translate("SerialPort", "找不到串口设备 %1（端口 %2）"), {device, n});
    case OpenFailure::PermissionDenied:
      return WithArgs(texts.translate("SerialPort",
                                      "无权限打开 %1：请将用户加入 dialout 组（部分发行版为 uucp 组），如 sudo usermod -aG dialout $USER，然后重新登录"),
                      {device});
    case OpenFailure::Busy:
      return WithArgs(
          texts.translate("SerialPort", "串口 %1 已被占用（本程序或其他程序正在使用）"), {device});
    case OpenFailure::SettingsRefused:
      return WithDetail(
          WithArgs(texts.translate("SerialPort", "串口 %1 不接受所选的线路设置"), {device}),
          detail, texts);
    case OpenFailure::Rs485Refused:
    case OpenFailure::Rs485SettingInvalid:
      return detail;  // the refusal of serial/rs485_mode.h, which names device and setting
    // Other, and any value outside these cases, falls through to the general text below, with the
    // detail appended.
    case OpenFailure::Other:
      break;
  }
  return WithDetail(WithArgs(texts.translate("SerialPort", "无法打开串口 %1"), {device}), detail,
                    texts);
}

std::string PortLostText(const std::string& device, const ITranslator& texts) {
  return WithArgs(
      texts.translate("SerialPort", "串口 %1 已断开：设备被拔出或不再可用，请检查连接后重新打开"),
      {device});
}

}  // namespace tqm
