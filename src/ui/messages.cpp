/*
 * Composes the main window's message texts from Chinese source texts, each translated through
 * `texts` and filled in with WithArgs. Helpers in the unnamed namespace pick the source text for a
 * code or failure, name a port and add the system's detail; the public functions join these into
 * finished texts with \r\n line breaks. Each text is looked up with the context "Messages".
 */
#include "ui/messages.h"

#include <cstdio>

namespace tqm {
namespace {

constexpr std::string_view kContext = kMessagesContext;

// Two upper-case hex digits and the terminator fill the buffer: 2 gives "02", 0x0B gives "0B".
std::string Hex2(uint8_t value) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", value);
  return digits;
}

// Codes with no hint give "", which ModbusExceptionText takes as a sign to add nothing.
std::string_view ExceptionHint(uint8_t code) {
  switch (code) {
    case 0x01:
      return TQM_TEXT("Messages", "模块不支持该功能码。");
    case 0x02:
      return TQM_TEXT("Messages", "模块没有该寄存器，请确认模块型号与固件版本。");
    case 0x03:
      return TQM_TEXT("Messages", "模块不接受写入的数值，请检查输入范围。");
    case 0x06:
      return TQM_TEXT("Messages", "模块正忙，请稍后重试。");
    // A Modbus TCP gateway answers these for a module it could not reach.
    case 0x0A:
      return TQM_TEXT("Messages", "Modbus TCP 网关到模块的线路不可用（线路断开或正在重新打开）。");
    case 0x0B:
      return TQM_TEXT("Messages", "Modbus TCP 网关未收到该站号模块的回答，请检查站号、接线和模块电源。");
    default:
      return "";
  }
}

std::string_view FailureReason(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::NotFound:
      return TQM_TEXT("Messages", "串口不存在或已被拔出。");
    case OpenFailure::PermissionDenied:
      // One literal (lupdate joins none), with \n for the line break: the message turns it
      // into the box's \r\n.
      return TQM_TEXT("Messages",
                      "没有访问该串口的权限。\n请将当前用户加入 dialout 组（sudo usermod -aG "
                      "dialout 用户名），然后注销并重新登录。");
    case OpenFailure::Busy:
      return TQM_TEXT("Messages", "串口正被其他程序占用，请先关闭该程序。");
    case OpenFailure::SettingsRefused:
      return TQM_TEXT("Messages", "串口不接受所选的波特率、校验或停止位。");
    case OpenFailure::Rs485Refused:
      return TQM_TEXT("Messages", "串口不接受内核的 RS-485 模式（设置 Ports/RS485），未发送任何数据。");
    case OpenFailure::Rs485SettingInvalid:
      return TQM_TEXT("Messages", "设置 Ports/RS485 无效，未发送任何数据。");
    // None and Other leave the switch and fall to the general "unknown reason" text below.
    case OpenFailure::None:
    case OpenFailure::Other:
      break;
  }
  return TQM_TEXT("Messages", "原因不明。");
}

// Codes 0x07 and 0x09 and all codes above 0x0B take the default.
std::string_view Meaning(uint8_t code) {
  switch (code) {
    case 0x01:
      return TQM_TEXT("Messages", "非法功能");
    case 0x02:
      return TQM_TEXT("Messages", "非法数据地址");
    case 0x03:
      return TQM_TEXT("Messages", "非法数据值");
    case 0x04:
      return TQM_TEXT("Messages", "从站设备故障");
    case 0x05:
      return TQM_TEXT("Messages", "确认");
    case 0x06:
      return TQM_TEXT("Messages", "从站设备忙");
    case 0x08:
      return TQM_TEXT("Messages", "存储奇偶性差错");
    case 0x0A:
      return TQM_TEXT("Messages", "网关路径不可用");
    case 0x0B:
      return TQM_TEXT("Messages", "网关目标设备响应失败");
    default:
      return TQM_TEXT("Messages", "未定义的异常");
  }
}

// "COM3" or "COM3（/dev/ttyUSB0）": how the messages name a port.
std::string PortAndDevice(int32_t port, std::string_view device, const ITranslator& texts) {
  // Port 3 with device "/dev/ttyUSB0" gives "COM3（/dev/ttyUSB0）"; with no device, just "COM3".
  const std::string com = "COM" + std::to_string(port);
  if (device.empty()) return com;
  return WithArgs(texts.translate("Messages", "%1（%2）"), {com, device});
}

// The system's own words, on a line of their own, when it gave any.
std::string Detail(std::string_view detail, const ITranslator& texts) {
  // An empty detail adds nothing, not even the line break.
  if (detail.empty()) return {};
  return "\r\n" + WithArgs(texts.translate("Messages", "系统信息：%1"), {detail});
}

// A translation file keeps line breaks as \n; the message boxes break lines with \r\n.
std::string BoxLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A \n already preceded by \r is kept as it is, so "a\nb" and "a\r\nb" both come out as
    // "a\r\nb".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string ModbusExceptionMeaning(uint8_t code, const ITranslator& texts) {
  // Meaning returns the source text, and the translator maps it to the user's language.
  return texts.translate(kContext, Meaning(code));
}

std::string ModbusExceptionText(uint8_t code, const ITranslator& texts) {
  std::string text = WithArgs(texts.translate("Messages", "模块返回异常响应，异常码 %1：%2"),
                              {Hex2(code), ModbusExceptionMeaning(code, texts)});
  const std::string_view hint = ExceptionHint(code);
  // The hint goes on a line of its own below the code and its meaning.
  if (!hint.empty()) {
    text += "\r\n";
    text += texts.translate(kContext, hint);
  }
  return text;
}

std::string OpenFailureText(int32_t port, OpenFailure failure, std::string_view device,
                            std::string_view detail, const ITranslator& texts) {
  // BoxLines runs on the translated reason, because a reason such as the permission text carries
  // \n line breaks.
  return WithArgs(texts.translate("Messages", "无法打开串口 %1：%2"),
                  {PortAndDevice(port, device, texts),
                   BoxLines(texts.translate(kContext, FailureReason(failure)))}) +
         Detail(detail, texts);
}

std::string RefusedPortsText(const std::vector<RefusedPort>& refused, bool none_open,
                             const ITranslator& texts) {
  std::string text;
  if (none_open) {
    text += texts.translate(kContext, kNoPortFoundText);
    text += "\r\n\r\n";
  }
  // With no port open there is no port list, so the heading leaves out the clause about the list.
  text += texts.translate(
      kContext,
      none_open ? TQM_TEXT("Messages", "以下串口存在，但当前用户没有访问权限：")
                : TQM_TEXT("Messages", "以下串口存在，但当前用户没有访问权限，未列入端口列表："));
  for (const RefusedPort& r : refused) {
    // Each port goes on its own line, indented four spaces: port 3 with its device gives
    // "COM3（/dev/ttyUSB0）".
    text += "\r\n    COM" + std::to_string(r.port);
    if (!r.device.empty())
      text += WithArgs(texts.translate(kContext, TQM_TEXT("Messages", "（%1）")), {r.device});
  }
  // One literal each (lupdate joins none); \n becomes the box's \r\n.
  text += "\r\n\r\n";
  text += BoxLines(texts.translate(
      kContext, TQM_TEXT("Messages",
                         "请将当前用户加入 dialout 组（sudo usermod -aG dialout "
                         "用户名），然后注销并重新登录（新的组在重新登录后才生效）。\n可在终端运行 "
                         "id -nG 查看当前用户所在的组，其中应有 dialout。")));
  return text;
}

std::string PortLostText(int32_t port, std::string_view device, std::string_view detail,
                         const ITranslator& texts) {
  return WithArgs(
             texts.translate("Messages", "串口 %1的设备已断开，串口已关闭。请检查连接后重新打开。"),
             {PortAndDevice(port, device, texts)}) +
         Detail(detail, texts);
}

std::string PortToolTip(int32_t port, std::string_view device, std::string_view by_id,
                        const ITranslator& texts) {
  // A port with no known device has no tooltip.
  if (device.empty()) return {};
  std::string text =
      WithArgs(texts.translate("Messages", "COM%1：%2"), {std::to_string(port), device});
  // This text is not passed through BoxLines, so its line break stays a bare \n.
  if (!by_id.empty()) text += WithArgs(texts.translate("Messages", "\n固定名称：%1"), {by_id});
  return text;
}

}  // namespace tqm
