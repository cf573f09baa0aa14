#pragma once
// The main window's own message texts, and the two messages composed from what went
// wrong: a Modbus exception reply and a port that did not open. All are Chinese texts of
// the context "Messages" (platform/texts.h); the functions give them in the language of `texts`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"
#include "serial/serial_layer.h"

namespace tqm {

inline constexpr std::string_view kPortNotOpenText = TQM_TEXT("Messages", "串口未打开!");
inline constexpr std::string_view kNoPortFoundText = TQM_TEXT("Messages", "未发现串口!");
inline constexpr std::string_view kNoPortFoundTitle = TQM_TEXT("Messages", "警告");
inline constexpr std::string_view kChooseBaudrateText = TQM_TEXT("Messages", "请先选择波特率");
inline constexpr std::string_view kMessagesContext = "Messages";
// A click while the bus window's work (a scan, a profile, a calibration) holds the port.
inline constexpr std::string_view kPortLentText =
    TQM_TEXT("Messages", "总线窗口正在使用串口（扫描、配置或校准），指令未发送。请等待其结束，或在总线窗口中取消。");

// The usual meaning of a Modbus exception code, in the words of the Modbus standard's
// Chinese edition; "未定义的异常" for a code the standard does not name.
std::string ModbusExceptionMeaning(uint8_t code, const ITranslator& texts = SourceTexts());

// "模块返回异常响应，异常码 02：非法数据地址" and a hint on what to check.
std::string ModbusExceptionText(uint8_t code, const ITranslator& texts = SourceTexts());

// Why the port `port` did not open, as the serial layer tells it, with what to do about it.
// `device` and `detail` may be empty.
std::string OpenFailureText(int32_t port, OpenFailure failure, std::string_view device,
                            std::string_view detail, const ITranslator& texts = SourceTexts());

// A port whose device exists but that this user may not open (no dialout membership).
struct RefusedPort {
  int32_t port;
  std::string device;  // may be empty
};

inline constexpr std::string_view kDontShowAgainText = TQM_TEXT("Messages", "不再提示");

// The start-up message about ports refused for want of permission: names each, says how to
// check the membership and how to mend it. `none_open`: no port opened at all, so the text
// begins with kNoPortFoundText.
std::string RefusedPortsText(const std::vector<RefusedPort>& refused, bool none_open,
                             const ITranslator& texts = SourceTexts());

// The device behind an open port went away (an adapter pulled out); the port is closed.
std::string PortLostText(int32_t port, std::string_view device, std::string_view detail,
                         const ITranslator& texts = SourceTexts());

// A port entry's tooltip: the device the port number stands for and, where one points to
// it, its stable /dev/serial/by-id name. "" when the port stands for no known device.
std::string PortToolTip(int32_t port, std::string_view device, std::string_view by_id,
                        const ITranslator& texts = SourceTexts());

}  // namespace tqm
