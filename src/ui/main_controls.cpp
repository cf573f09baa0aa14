#include "ui/main_controls.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "ui/app_info.h"
#include "platform/texts.h"

namespace tqm {
namespace {

using Items = std::initializer_list<std::string_view>;

ControlSpec Label(std::string_view name, std::string_view caption) {
  return {name, ControlKind::Label, "", caption, "", {}, true, true};
}
ControlSpec Panel(std::string_view name, std::string_view caption, bool visible,
                  std::string_view tooltip = "") {
  return {name, ControlKind::Panel, "", caption, tooltip, {}, visible, true};
}
ControlSpec Button(std::string_view name, std::string_view parent, std::string_view caption,
                   bool visible = true, std::string_view tooltip = "") {
  return {name, ControlKind::Button, parent, caption, tooltip, {}, visible, true};
}
ControlSpec Text(std::string_view name, std::string_view parent, std::string_view tooltip = "",
                 std::string_view text = "") {
  return {name, ControlKind::TextBox, parent, text, tooltip, {}, true, true};
}
ControlSpec List(std::string_view name, std::string_view parent, Items items, bool visible = true,
                 std::string_view tooltip = "") {
  return {name, ControlKind::List, parent, "", tooltip, items, visible, true};
}

const std::vector<ControlSpec>& Table() {
  static const std::vector<ControlSpec> table = {
      // The visible part: title, port panel, station address, live temperature, station
      // address and baud rate, monitor.
      Label("Label5", TQM_TEXT("frmMain", "TQM26调试软件")),
      Panel("Frame1", TQM_TEXT("frmMain", "通迅口"), true),
      List("ComboPort", "Frame1", {}),
      List("Combt", "Frame1", {"1200", "2400", "4800", "9600", "19200", "38400"}, true,
           TQM_TEXT("frmMain", "不支持43000")),
      Button("cmdClosePort", "Frame1", TQM_TEXT("frmMain", "关闭")),
      Button("cmdOpenPort", "Frame1", TQM_TEXT("frmMain", "打开")),
      Button("Command1", "Frame1", TQM_TEXT("frmMain", "自动查找"), false, TQM_TEXT("frmMain", "请先关闭串口")),
      Panel("Frame15", TQM_TEXT("frmMain", "通迅地址"), true),
      Text("Slaveaddr", "Frame15", TQM_TEXT("frmMain", "需要配置的设备的站地址,0为广播地址"), "0"),
      Panel("Frame3", TQM_TEXT("frmMain", "实时温度"), true),
      Text("TC", "Frame3"),
      Button("Command8", "Frame3", TQM_TEXT("frmMain", "读取")),
      Panel("Frame5", TQM_TEXT("frmMain", "站地址/波特率设置"), true),
      Button("Command21", "Frame5", TQM_TEXT("frmMain", "设置")),
      Text("fhGPRSaddr", "Frame5"),
      List("bt", "Frame5", {"1200", "2400", "4800", "9600", "19200", "38400"}, true,
           TQM_TEXT("frmMain", "PC端不支持43000")),
      Button("Command20", "Frame5", TQM_TEXT("frmMain", "读取")),
      Button("Command23", "", "CLR"),
      {"txtMonitor", ControlKind::MultiLineTextBox, "", "", "", {}, true, true},

      // Present but hidden: the line settings used at open, the module's other parameters
      // and the stand-alone commands.
      List("StopBit", "", {"1", "2"}, false, TQM_TEXT("frmMain", "不支持1.5位")),
      List("Parity", "", {"None", "Odd", "Even"}, false, TQM_TEXT("frmMain", "不支持43000")),
      Panel("Frame7", TQM_TEXT("frmMain", "波特率"), false),
      Button("Command6", "Frame7", TQM_TEXT("frmMain", "设置")),
      Button("Command7", "Frame7", TQM_TEXT("frmMain", "读取")),
      Panel("Frame6", TQM_TEXT("frmMain", "传感器温度校准(-12.8-12.7)"), false),
      Button("Command9", "Frame6", TQM_TEXT("frmMain", "设置")),
      Text("tadjust", "Frame6", TQM_TEXT("frmMain", "温度值修正")),
      Button("Command10", "Frame6", TQM_TEXT("frmMain", "读取")),
      Panel("Frame8", TQM_TEXT("frmMain", "模块温度"), false),
      Text("Module_T", "Frame8", TQM_TEXT("frmMain", "热电偶冷端温度")),
      Button("Command11", "Frame8", TQM_TEXT("frmMain", "读取")),
      Panel("Frame21", TQM_TEXT("frmMain", "冷端温度校准(-12.8-12.7)"), false),
      Button("Command43", "Frame21", TQM_TEXT("frmMain", "设置")),
      Text("ntcjust", "Frame21", TQM_TEXT("frmMain", "冷端温度修正")),
      Button("Command42", "Frame21", TQM_TEXT("frmMain", "读取")),
      Panel("Frame4", TQM_TEXT("frmMain", "传感器类型设置"), false, "(-12.8-12.7)"),
      Button("Command34", "Frame4", TQM_TEXT("frmMain", "设置")),
      List("sensor_type", "Frame4",
           {"PT100", "PT1000", "K", "J", "R", "S", "T", "E", "B", "N", "RES"}, true,
           TQM_TEXT("frmMain", "RTD型可选PT100/PT1000,TC型可选8种类型")),
      Button("Command35", "Frame4", TQM_TEXT("frmMain", "读取")),
      Panel("Frame24", TQM_TEXT("frmMain", "停止位"), false),
      Button("Command64", "Frame24", TQM_TEXT("frmMain", "设置")),
      List("usart_stop", "Frame24", {"1.0", "1.5", "2.0"}, true,
           TQM_TEXT("frmMain", "PC端不支持1.5，可使用2.0停止位测试")),
      Button("Command65", "Frame24", TQM_TEXT("frmMain", "读取")),
      Panel("Frame23", TQM_TEXT("frmMain", "校验"), false),
      Button("Command60", "Frame23", TQM_TEXT("frmMain", "设置")),
      List("usart_PS", "Frame23", {"NONE", "ODD", "EVEN"}),
      Button("Command55", "Frame23", TQM_TEXT("frmMain", "读取")),
      Panel("Frame2", TQM_TEXT("frmMain", "自动发送功能"), false),
      Button("Command19", "Frame2", TQM_TEXT3("frmMain", "打开", "Command19")),
      {"autosenden", ControlKind::Shape, "Frame2", "", "", {}, true, true, 0x404040},
      Button("Command22", "Frame2", TQM_TEXT3("frmMain", "关闭", "Command22")),
      Button("Command2", "Frame2", TQM_TEXT("frmMain", "读取")),
      Panel("Frame13", TQM_TEXT("frmMain", "自动发送时间间隔（0.1S）"), false),
      Button("Command27", "Frame13", TQM_TEXT("frmMain", "设置")),
      Text("SNEDTIME", "Frame13", "1~255"),
      Button("Command26", "Frame13", TQM_TEXT("frmMain", "读取")),
      Panel("Frame12", TQM_TEXT("frmMain", "自动发送协议"), false),
      Button("Command3", "Frame12", TQM_TEXT("frmMain", "设置")),
      {"protocol",
       ControlKind::EditableList,
       "Frame12",
       TQM_TEXT("frmMain", "请选择"),
       "",
       {TQM_TEXT("frmMain", "协议1"), TQM_TEXT("frmMain", "协议2"), TQM_TEXT("frmMain", "协议3")},
       true,
       true},
      Button("Command24", "Frame12", TQM_TEXT("frmMain", "读取")),
      Panel("Frame11", "ID", false),
      Text("random_ID", "Frame11", TQM_TEXT("frmMain", "硬件随机编号")),
      Button("Command36", "Frame11", TQM_TEXT("frmMain", "读取")),
      Panel("Frame20", TQM_TEXT("frmMain", "电阻值"), false),
      Text("RESDATA", "Frame20", TQM_TEXT("frmMain", "热电阻模式下也可以读到电阻值")),
      Button("Command41", "Frame20", TQM_TEXT("frmMain", "读取")),
      Panel("Frame10", TQM_TEXT("frmMain", "DE驱动电平"), false),
      Button("Command17", "Frame10", TQM_TEXT("frmMain", "设置")),
      List(
          "DEP", "Frame10",
          {TQM_TEXT("frmMain", "RS485_DE低电平"), TQM_TEXT("frmMain", "RS485_DE高电平"), TQM_TEXT("frmMain", "温控PWM（0-20）"), TQM_TEXT("frmMain", "温控PWM（4-20）"), TQM_TEXT("frmMain", "PWM远程控制")},
          true, TQM_TEXT("frmMain", "DE脚输出功能")),
      Button("Command16", "Frame10", TQM_TEXT("frmMain", "读取")),
      Panel("Frame9", TQM_TEXT("frmMain", "DE驱动提前时间（us)"), false),
      Button("Command14", "Frame9", TQM_TEXT("frmMain", "设置")),
      Text("DEAT", "Frame9", "1~255"),
      Button("Command15", "Frame9", TQM_TEXT("frmMain", "读取")),
      Panel("Frame14", TQM_TEXT("frmMain", "DE驱动滞后时间（us)"), false),
      Button("Command28", "Frame14", TQM_TEXT("frmMain", "设置")),
      Text("DEDT", "Frame14", "1~255"),
      Button("Command18", "Frame14", TQM_TEXT("frmMain", "读取")),
      Panel("Frame18", TQM_TEXT("frmMain", "PWM分频"), false),
      Button("Command33", "Frame18", TQM_TEXT("frmMain", "设置")),
      Text("PWM_PSC", "Frame18", "1~255"),
      Button("Command37", "Frame18", TQM_TEXT("frmMain", "读取")),
      Panel("Frame19", TQM_TEXT("frmMain", "PWM值设置"), false),
      Button("Command39", "Frame19", TQM_TEXT("frmMain", "设置")),
      Text("PWM_DATA", "Frame19"),
      Button("Command40", "Frame19", TQM_TEXT("frmMain", "读取")),
      Panel("Frame16", TQM_TEXT("frmMain", "PWM输出上限温度"), false),
      Button("Command30", "Frame16", TQM_TEXT("frmMain", "设置")),
      Text("DACOUT_Conversion_H", "Frame16", TQM_TEXT("frmMain", "可输入一位小数")),
      Button("Command29", "Frame16", TQM_TEXT("frmMain", "读取")),
      Panel("Frame17", TQM_TEXT("frmMain", "PWM输出下限温度"), false),
      Button("Command32", "Frame17", TQM_TEXT("frmMain", "设置")),
      Text("DACOUT_Conversion_L", "Frame17", TQM_TEXT("frmMain", "可输入一位小数")),
      Button("Command31", "Frame17", TQM_TEXT("frmMain", "读取")),
      Button("Command13", "", TQM_TEXT("frmMain", "进入设置"), false),
      Button("Command12", "", TQM_TEXT("frmMain", "退出设置"), false),
      Button("Command38", "", TQM_TEXT("frmMain", "重启模块"), false, TQM_TEXT("frmMain", "远程重启模块")),
      Button("Command25", "", TQM_TEXT("frmMain", "复位通信参数"), false,
             TQM_TEXT("frmMain", "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1")),
  };
  return table;
}

}  // namespace

std::span<const ControlSpec> MainControls() {
  return Table();
}

const ControlSpec* FindControl(std::string_view name) {
  const auto& table = Table();
  const auto it = std::find_if(table.begin(), table.end(),
                               [name](const ControlSpec& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

std::string MainWindowCaption() {
  std::string url(kMakerUrl);
  for (char& c : url) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "TQM26 调试软件 " + url + " " + std::string(kVersionText);
}

}  // namespace tqm
