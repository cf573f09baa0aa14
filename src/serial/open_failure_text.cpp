#include "serial/open_failure_text.h"

namespace tqm {
namespace {
std::string WithDetail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += "（" + detail + "）";
  return text;
}
}  // namespace

std::string OpenFailureText(OpenFailure why, int port, const std::string& device,
                            const std::string& detail) {
  const std::string n = std::to_string(port);
  switch (why) {
    case OpenFailure::None:
      return {};
    case OpenFailure::NotFound:
      if (device.empty()) {
        return "端口 " + n +
               " 没有对应的串口设备（可用环境变量 TQM26_PORTS 或设置 Ports/Map 指定，如 " + n +
               "=/dev/ttyUSB0）";
      }
      return "找不到串口设备 " + device + "（端口 " + n + "）";
    case OpenFailure::PermissionDenied:
      return "无权限打开 " + device +
             "：请将用户加入 dialout 组（部分发行版为 uucp 组），如 sudo usermod -aG dialout "
             "$USER，"
             "然后重新登录";
    case OpenFailure::Busy:
      return "串口 " + device + " 已被占用（本程序或其他程序正在使用）";
    case OpenFailure::SettingsRefused:
      return WithDetail("串口 " + device + " 不接受所选的线路设置", detail);
    case OpenFailure::Other:
      break;
  }
  return WithDetail("无法打开串口 " + device, detail);
}

std::string PortLostText(const std::string& device) {
  return "串口 " + device + " 已断开：设备被拔出或不再可用，请检查连接后重新打开";
}

}  // namespace tqm
