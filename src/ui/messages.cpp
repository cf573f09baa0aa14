#include "ui/messages.h"

#include <cstdio>

namespace tqm {
namespace {

std::string Hex2(uint8_t value) {
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", value);
  return digits;
}

std::string_view ExceptionHint(uint8_t code) {
  switch (code) {
    case 0x01:
      return "模块不支持该功能码。";
    case 0x02:
      return "模块没有该寄存器，请确认模块型号与固件版本。";
    case 0x03:
      return "模块不接受写入的数值，请检查输入范围。";
    case 0x06:
      return "模块正忙，请稍后重试。";
    default:
      return "";
  }
}

std::string_view FailureReason(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::NotFound:
      return "串口不存在或已被拔出。";
    case OpenFailure::PermissionDenied:
      return "没有访问该串口的权限。\r\n请将当前用户加入 dialout 组"
             "（sudo usermod -aG dialout 用户名），然后注销并重新登录。";
    case OpenFailure::Busy:
      return "串口正被其他程序占用，请先关闭该程序。";
    case OpenFailure::SettingsRefused:
      return "串口不接受所选的波特率、校验或停止位。";
    case OpenFailure::None:
    case OpenFailure::Other:
      break;
  }
  return "原因不明。";
}

}  // namespace

std::string_view ModbusExceptionMeaning(uint8_t code) {
  switch (code) {
    case 0x01:
      return "非法功能";
    case 0x02:
      return "非法数据地址";
    case 0x03:
      return "非法数据值";
    case 0x04:
      return "从站设备故障";
    case 0x05:
      return "确认";
    case 0x06:
      return "从站设备忙";
    case 0x08:
      return "存储奇偶性差错";
    case 0x0A:
      return "网关路径不可用";
    case 0x0B:
      return "网关目标设备响应失败";
    default:
      return "未定义的异常";
  }
}

std::string ModbusExceptionText(uint8_t code) {
  std::string text = "模块返回异常响应，异常码 " + Hex2(code) + "：";
  text += ModbusExceptionMeaning(code);
  const std::string_view hint = ExceptionHint(code);
  if (!hint.empty()) {
    text += "\r\n";
    text += hint;
  }
  return text;
}

std::string OpenFailureText(int32_t port, OpenFailure failure, std::string_view device,
                            std::string_view detail) {
  std::string text = "无法打开串口 COM" + std::to_string(port);
  if (!device.empty()) {
    text += "（";
    text += device;
    text += "）";
  }
  text += "：";
  text += FailureReason(failure);
  if (!detail.empty()) {
    text += "\r\n系统信息：";
    text += detail;
  }
  return text;
}

std::string RefusedPortsText(const std::vector<RefusedPort>& refused, bool none_open) {
  std::string text;
  if (none_open) {
    text += kNoPortFoundText;
    text += "\r\n\r\n";
  }
  text += "以下串口存在，但当前用户没有访问权限";
  text += none_open ? "：" : "，未列入端口列表：";
  for (const RefusedPort& r : refused) {
    text += "\r\n    COM" + std::to_string(r.port);
    if (!r.device.empty()) text += "（" + r.device + "）";
  }
  text +=
      "\r\n\r\n请将当前用户加入 dialout 组（sudo usermod -aG dialout 用户名），"
      "然后注销并重新登录（新的组在重新登录后才生效）。"
      "\r\n可在终端运行 id -nG 查看当前用户所在的组，其中应有 dialout。";
  return text;
}

std::string PortLostText(int32_t port, std::string_view device, std::string_view detail) {
  std::string text = "串口 COM" + std::to_string(port);
  if (!device.empty()) {
    text += "（";
    text += device;
    text += "）";
  }
  text += "的设备已断开，串口已关闭。请检查连接后重新打开。";
  if (!detail.empty()) {
    text += "\r\n系统信息：";
    text += detail;
  }
  return text;
}

}  // namespace tqm
