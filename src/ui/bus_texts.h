#pragma once
// The bus window's texts that its logic words (ui/bus_panel, ui/profile_work,
// ui/calibration): Chinese texts of the context "Bus" (platform/texts.h), given in the
// user's language through a translator. The Qt windows' own captions are in the windows.

#include <string>
#include <string_view>

#include "master/module_client.h"
#include "platform/texts.h"
#include "protocol/parameters.h"

namespace tqm {

inline constexpr std::string_view kBusContext = "Bus";

inline constexpr std::string_view kBusRangeText =
    TQM_TEXT("Bus", "站地址范围无效：起止地址应为 1～247 的整数，且起始地址不大于结束地址。");
inline constexpr std::string_view kBusNothingListedText =
    TQM_TEXT("Bus", "表中没有模块：请先扫描。");
inline constexpr std::string_view kBusNothingTickedText =
    TQM_TEXT("Bus", "没有勾选的模块：请在表中勾选要应用配置的模块。");
inline constexpr std::string_view kBusDoubledNote =
    TQM_TEXT("Bus", "应答冲突：可能有两个模块使用同一站地址");
inline constexpr std::string_view kBusDamagedNote =
    TQM_TEXT("Bus", "应答损坏，再次询问时无应答：请检查接线和终端电阻");
inline constexpr std::string_view kBusLateNote =
    TQM_TEXT("Bus", "应答迟于扫描的等待时间，已用更长的等待时间读取");
inline constexpr std::string_view kBusLateSilentNote =
    TQM_TEXT("Bus", "应答迟于扫描的等待时间，再次询问时无应答");
// %1 and %2: the first and last station.
inline constexpr std::string_view kBusScanningText = TQM_TEXT("Bus", "正在扫描站地址 %1～%2 …");
// %1: stations tried, %2: all, %3: modules found, %4: seconds left.
inline constexpr std::string_view kBusProgressText =
    TQM_TEXT("Bus", "已扫描 %1/%2 个地址，找到 %3 个模块，预计还需 %4 秒");
// The same where stations answered damaged or colliding, which are no modules. %1: stations
// tried, %2: all, %3: modules found, %4: stations answering damaged, %5: seconds left.
inline constexpr std::string_view kBusProgressDamagedText = TQM_TEXT(
    "Bus", "已扫描 %1/%2 个地址，找到 %3 个模块，另有 %4 个站地址应答冲突或损坏，预计还需 %5 秒");
// %1: modules found, %2: seconds taken.
inline constexpr std::string_view kBusScanDoneText =
    TQM_TEXT("Bus", "扫描完成：找到 %1 个模块，用时 %2 秒。");
// The same with the stations that answered but are no module named. %3: each of them
// (kBusStationCollidesText and the like), joined by kBusNamedSeparator.
inline constexpr std::string_view kBusScanDoneNamedText =
    TQM_TEXT("Bus", "扫描完成：找到 %1 个模块，用时 %2 秒；%3。");
// %1: the last station tried, %2: modules found.
inline constexpr std::string_view kBusScanCancelledText =
    TQM_TEXT("Bus", "扫描已取消（已扫描到站地址 %1），找到 %2 个模块。");
// The same with the stations that are no module named, as above in %3.
inline constexpr std::string_view kBusScanCancelledNamedText =
    TQM_TEXT("Bus", "扫描已取消（已扫描到站地址 %1），找到 %2 个模块；%3。");
// A station that answered and is no module, as the closing line names it. %1: the station.
inline constexpr std::string_view kBusStationCollidesText =
    TQM_TEXT("Bus", "站地址 %1：应答冲突，可能有两个模块使用同一站地址");
inline constexpr std::string_view kBusStationDamagedText =
    TQM_TEXT("Bus", "站地址 %1：应答损坏，再次询问时无应答");
inline constexpr std::string_view kBusStationLateSilentText =
    TQM_TEXT("Bus", "站地址 %1：应答迟于扫描的等待时间，再次询问时无应答");
inline constexpr std::string_view kBusNamedSeparator = TQM_TEXT("Bus", "；");
// %1: the line's reason.
inline constexpr std::string_view kBusScanFailedText = TQM_TEXT("Bus", "扫描中断，串口出错：%1");
inline constexpr std::string_view kBusRefreshingText = TQM_TEXT("Bus", "正在重新读取表中的模块 …");
inline constexpr std::string_view kBusRefreshedText = TQM_TEXT("Bus", "已重新读取。");
inline constexpr std::string_view kBusCancelledText = TQM_TEXT("Bus", "已取消。");

// What a failed read or write of a module came to, in a few words ("无应答").
std::string FaultText(master::ModuleFault fault, const ITranslator& texts);
// A parameter as the bus window names it ("传感器类型"); the identifier for one it does not
// name.
std::string ParameterCaption(std::string_view id, const ITranslator& texts);
// A value as the bus window shows it: "23.5 °C", "PT100", "4660".
std::string ValueText(const Parameter& param, const Value& value, char decimal_separator);
// The number of a value in tenths as the bus window shows it, without its unit: always with
// its tenth ("-10.0", "24.0"), so a column of values lines up.
std::string TenthsText(int32_t tenths, char decimal_separator);

}  // namespace tqm
