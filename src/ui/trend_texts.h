#pragma once
// The trend run's own texts, in one place so a translation finds them: Chinese texts of
// the context "Trend" (platform/texts.h), shown in the user's language. The Qt window's
// captions are in the window itself, through Qt's translation calls.

#include <string_view>

#include "platform/texts.h"

namespace tqm {

inline constexpr std::string_view kTrendPortNotOpenText = TQM_TEXT("Trend", "串口未打开，请先在主窗口中打开串口。");
// %1: the minimum in seconds.
inline constexpr std::string_view kTrendIntervalTooShortText =
    TQM_TEXT("Trend", "读取间隔太短：在当前波特率下，一次读取至少需要 %1 秒。");
inline constexpr std::string_view kTrendRefusedText = TQM_TEXT("Trend", "趋势读取已暂停：");
inline constexpr std::string_view kTrendPortClosedText = TQM_TEXT("Trend", "串口已关闭，趋势读取已停止。");
inline constexpr std::string_view kTrendPortLostText = TQM_TEXT("Trend", "串口设备已断开，趋势读取已停止。");
// Followed by the file name.
inline constexpr std::string_view kTrendLogClosedText = TQM_TEXT("Trend", "记录文件已完整保存：");
// %1: the misses in a row.
inline constexpr std::string_view kTrendMissesText =
    TQM_TEXT("Trend", "已连续 %1 次没有收到有效应答：请检查接线、站地址和波特率。");
// Followed by the file name and the reason.
inline constexpr std::string_view kTrendLogFailedText =
    TQM_TEXT("Trend", "记录文件写入失败，已停止记录（图表继续）：");
inline constexpr std::string_view kTrendLogNotOpenedText = TQM_TEXT("Trend", "无法写入记录文件：");
inline constexpr std::string_view kTrendQuantityLockedText =
    TQM_TEXT("Trend", "请先停止读取和记录，再更换读取的温度。");

}  // namespace tqm
