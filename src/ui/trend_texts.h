#pragma once
// The trend run's own texts, in one place so a translation finds them. The Qt window's
// captions are in the window itself, through Qt's translation calls.

#include <string_view>

namespace tqm {

inline constexpr std::string_view kTrendPortNotOpenText = "串口未打开，请先在主窗口中打开串口。";
// Followed by the minimum in seconds and "秒。".
inline constexpr std::string_view kTrendIntervalTooShortText =
    "读取间隔太短：在当前波特率下，一次读取至少需要 ";
inline constexpr std::string_view kTrendSecondsText = " 秒。";
inline constexpr std::string_view kTrendRefusedText = "趋势读取已暂停：";
inline constexpr std::string_view kTrendPortClosedText = "串口已关闭，趋势读取已停止。";
inline constexpr std::string_view kTrendPortLostText = "串口设备已断开，趋势读取已停止。";
// Followed by the file name.
inline constexpr std::string_view kTrendLogClosedText = "记录文件已完整保存：";
// "已连续 3 次没有收到有效应答……"
inline constexpr std::string_view kTrendMissesBeforeText = "已连续 ";
inline constexpr std::string_view kTrendMissesAfterText =
    " 次没有收到有效应答：请检查接线、站地址和波特率。";
// Followed by the file name and the reason.
inline constexpr std::string_view kTrendLogFailedText =
    "记录文件写入失败，已停止记录（图表继续）：";
inline constexpr std::string_view kTrendLogNotOpenedText = "无法写入记录文件：";
inline constexpr std::string_view kTrendQuantityLockedText =
    "请先停止读取和记录，再更换读取的温度。";

}  // namespace tqm
