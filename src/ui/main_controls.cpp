/*
 * Describes the main window's controls as a fixed table of specs: name, kind, parent panel,
 * caption or initial text, tooltip, list items and visibility. The first call to MainControls or
 * FindControl builds the table once. It holds the visible controls first, then the hidden
 * line-setting lists, then the parameter panels' controls, then four hidden stand-alone buttons.
 * ParameterPanels gives the hidden parameter panels, one row each, with their set buttons, value
 * control and read button. The specs live in function-local statics that are never changed after
 * they are built, so the spans and pointers handed out stay valid for the rest of the program.
 */
#include "ui/main_controls.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

#include "ui/app_info.h"
#include "platform/texts.h"
#include "ui/parameter_panels.h"

namespace tqm {
namespace {

using Items = std::initializer_list<std::string_view>;

// A label has no parent and is always visible.
ControlSpec Label(std::string_view name, std::string_view caption) {
  return {name, ControlKind::Label, "", caption, "", {}, true, true};
}
// A panel also has no parent; its visibility is the caller's choice.
ControlSpec Panel(std::string_view name, std::string_view caption, bool visible,
                  std::string_view tooltip = "") {
  return {name, ControlKind::Panel, "", caption, tooltip, {}, visible, true};
}
ControlSpec Button(std::string_view name, std::string_view parent, std::string_view caption,
                   bool visible = true, std::string_view tooltip = "") {
  return {name, ControlKind::Button, parent, caption, tooltip, {}, visible, true};
}
// `text` is the box's initial contents and fills the caption slot; "Slaveaddr" uses it to start at
// "0".
ControlSpec Text(std::string_view name, std::string_view parent, std::string_view tooltip = "",
                 std::string_view text = "") {
  return {name, ControlKind::TextBox, parent, text, tooltip, {}, true, true};
}
// A list's captions are its items, copied from the initializer list into the spec; its caption
// slot stays empty.
ControlSpec List(std::string_view name, std::string_view parent, Items items, bool visible = true,
                 std::string_view tooltip = "") {
  return {name, ControlKind::List, parent, "", tooltip, items, visible, true};
}

using E = ValueEncoding;
using From = ValueSource;

// Parameter panel row makers: a set button writing the value control, a set button with
// its own entry, the value control, the panel, the read button.
PanelSet SetFrom(std::string_view button, ValueEncoding encoding, ValueSource source) {
  // The standard set button: the shared set caption, with the value taken from the row's value
  // control as `source` says, encoded as `encoding`.
  return {button, kSetCaption, encoding, source};
}
// A set button that sends its own fixed `entry` (the auto-send switch's "on" and "off") rather
// than anything typed or chosen, hence ValueEncoding::Fixed.
PanelSet SetEntry(std::string_view button, std::string_view caption, std::string_view entry) {
  return {button, caption, ValueEncoding::Fixed, ValueSource::Text, entry};
}
PanelValue TextValue(std::string_view control, std::string_view tooltip = "") {
  return {control, ControlKind::TextBox, tooltip};
}
PanelValue ListValue(std::string_view control, Items items, std::string_view tooltip = "") {
  return {control, ControlKind::List, tooltip, items};
}
// The value is another panel's list, written and read here but created and placed there.
PanelValue ListOfAnotherPanel(std::string_view control) {
  return {control, ControlKind::List, "", {}, "", 0, true};
}
// A lamp is a shape whose `fill_color` is its starting fill; it has no tooltip or items.
PanelValue Lamp(std::string_view control, uint32_t fill_color) {
  return {control, ControlKind::Shape, "", {}, "", fill_color};
}
ParameterPanel Row(std::string_view name, std::string_view caption, std::string_view parameter,
                   std::vector<PanelSet> sets, PanelValue value, PanelRead read,
                   std::string_view tooltip = "") {
  return {name, caption, tooltip, parameter, std::move(sets), std::move(value), read};
}
// `kind` is the request kind that the reply to this read is decoded by. Every row below uses a
// different kind, so a reply can never be matched to two panels. With no `preparation` given, the
// value control is left as it is before the read goes out.
PanelRead ReadInto(std::string_view button, int32_t kind,
                   Preparation preparation = Preparation::Nothing) {
  return {button, kind, preparation};
}

// Short names for what a read does to its value control before sending; the table marks rows that
// need nothing by leaving the argument out.
constexpr auto kEmpty = Preparation::Empty;
constexpr auto kOneSpace = Preparation::OneSpace;
constexpr auto kNoSelection = Preparation::NoSelection;

// The hidden parameter panels, in the order the window creates them. A row: panel name,
// caption, the parameter (protocol/parameters.cpp), set buttons, value control, read button
// with its request kind and what it does to the value first, and the panel's tooltip if any.
// Where each panel sits is one row of the layout (qt/main_layout.cpp).
const std::vector<ParameterPanel>& Panels() {
  // Built on first call and never changed afterwards. Rows without set buttons ("Frame8",
  // "Frame11", "Frame20") are read-only. "Frame12" gives its value control inline because it is an
  // editable list with a placeholder, which none of the makers produce.
  static const std::vector<ParameterPanel> panels = {
      // The baud-rate panel writes and reads the visible panel's `bt`: it writes the baud
      // position alone, with 00 as the station address byte.
      Row("Frame7", TQM_TEXT("frmMain", "波特率"), "baud", {SetFrom("Command6", E::ListPosition, From::CheckedList)},
          ListOfAnotherPanel("bt"), ReadInto("Command7", 10, kNoSelection)),
      Row("Frame6", TQM_TEXT("frmMain", "传感器温度校准(-12.8-12.7)"), "sensor-calibration",
          {SetFrom("Command9", E::Tenths, From::Text)}, TextValue("tadjust", TQM_TEXT("frmMain", "温度值修正")),
          ReadInto("Command10", 31, kEmpty)),
      Row("Frame8", TQM_TEXT("frmMain", "模块温度"), "module-temperature", {}, TextValue("Module_T", TQM_TEXT("frmMain", "热电偶冷端温度")),
          ReadInto("Command11", 3, kEmpty)),
      Row("Frame21", TQM_TEXT("frmMain", "冷端温度校准(-12.8-12.7)"), "cold-junction-calibration",
          {SetFrom("Command43", E::Tenths, From::Text)}, TextValue("ntcjust", TQM_TEXT("frmMain", "冷端温度修正")),
          ReadInto("Command42", 18)),
      Row("Frame4", TQM_TEXT("frmMain", "传感器类型设置"), "sensor-type",
          {SetFrom("Command34", E::SensorCode, From::CheckedList)},
          ListValue("sensor_type",
                    {"PT100", "PT1000", "K", "J", "R", "S", "T", "E", "B", "N", "RES"},
                    TQM_TEXT("frmMain", "RTD型可选PT100/PT1000,TC型可选8种类型")),
          ReadInto("Command35", 36, kNoSelection), "(-12.8-12.7)"),
      Row("Frame24", TQM_TEXT("frmMain", "停止位"), "stop-bits",
          {SetFrom("Command64", E::ListPosition, From::CheckedList)},
          ListValue("usart_stop", {"1.0", "1.5", "2.0"}, TQM_TEXT("frmMain", "PC端不支持1.5，可使用2.0停止位测试")),
          ReadInto("Command65", 50, kNoSelection)),
      Row("Frame23", TQM_TEXT("frmMain", "校验"), "parity", {SetFrom("Command60", E::ListPosition, From::CheckedList)},
          ListValue("usart_PS", {"NONE", "ODD", "EVEN"}), ReadInto("Command55", 51, kNoSelection)),
      // A switch: "打开" and "关闭" around the lamp that shows the state read back.
      Row("Frame2", TQM_TEXT("frmMain", "自动发送功能"), "auto-send",
          {SetEntry("Command19", TQM_TEXT3("frmMain", "打开", "Command19"), "on"), SetEntry("Command22", TQM_TEXT3("frmMain", "关闭", "Command22"), "off")},
          Lamp("autosenden", 0x404040), ReadInto("Command2", 5)),
      Row("Frame13", TQM_TEXT("frmMain", "自动发送时间间隔（0.1S）"), "auto-send-interval",
          {SetFrom("Command27", E::Tenths, From::Text)}, TextValue("SNEDTIME", "1~255"),
          ReadInto("Command26", 7, kEmpty)),
      // No selection check: an unchosen `protocol` (position -1) goes out as 00 FF.
      Row("Frame12", TQM_TEXT("frmMain", "自动发送协议"), "auto-send-protocol",
          {SetFrom("Command3", E::HighLow, From::List)},
          {"protocol", ControlKind::EditableList, "", {TQM_TEXT("frmMain", "协议1"), TQM_TEXT("frmMain", "协议2"), TQM_TEXT("frmMain", "协议3")}, TQM_TEXT("frmMain", "请选择")},
          ReadInto("Command24", 6)),
      Row("Frame11", "ID", "id", {}, TextValue("random_ID", TQM_TEXT("frmMain", "硬件随机编号")),
          ReadInto("Command36", 8, kOneSpace)),
      Row("Frame20", TQM_TEXT("frmMain", "电阻值"), "resistance", {},
          TextValue("RESDATA", TQM_TEXT("frmMain", "热电阻模式下也可以读到电阻值")), ReadInto("Command41", 19, kEmpty)),
      Row("Frame10", TQM_TEXT("frmMain", "DE驱动电平"), "de-level",
          {SetFrom("Command17", E::ListPosition, From::CheckedList)},
          ListValue("DEP",
                    {TQM_TEXT("frmMain", "RS485_DE低电平"), TQM_TEXT("frmMain", "RS485_DE高电平"), TQM_TEXT("frmMain", "温控PWM（0-20）"), TQM_TEXT("frmMain", "温控PWM（4-20）"),
                     TQM_TEXT("frmMain", "PWM远程控制")},
                    TQM_TEXT("frmMain", "DE脚输出功能")),
          ReadInto("Command16", 11, kNoSelection)),
      Row("Frame9", TQM_TEXT("frmMain", "DE驱动提前时间（us)"), "de-lead",
          {SetFrom("Command14", E::HighLow, From::Text)}, TextValue("DEAT", "1~255"),
          ReadInto("Command15", 12, kOneSpace)),
      Row("Frame14", TQM_TEXT("frmMain", "DE驱动滞后时间（us)"), "de-lag",
          {SetFrom("Command28", E::HighLow, From::Text)}, TextValue("DEDT", "1~255"),
          ReadInto("Command18", 13, kOneSpace)),
      Row("Frame18", TQM_TEXT("frmMain", "PWM分频"), "pwm-prescaler", {SetFrom("Command33", E::HighLow, From::Text)},
          TextValue("PWM_PSC", "1~255"), ReadInto("Command37", 16, kEmpty)),
      Row("Frame19", TQM_TEXT("frmMain", "PWM值设置"), "pwm-value", {SetFrom("Command39", E::Signed, From::Text)},
          TextValue("PWM_DATA"), ReadInto("Command40", 17, kEmpty)),
      Row("Frame16", TQM_TEXT("frmMain", "PWM输出上限温度"), "pwm-upper", {SetFrom("Command30", E::Tenths, From::Text)},
          TextValue("DACOUT_Conversion_H", TQM_TEXT("frmMain", "可输入一位小数")), ReadInto("Command29", 14, kEmpty)),
      Row("Frame17", TQM_TEXT("frmMain", "PWM输出下限温度"), "pwm-lower", {SetFrom("Command32", E::Tenths, From::Text)},
          TextValue("DACOUT_Conversion_L", TQM_TEXT("frmMain", "可输入一位小数")), ReadInto("Command31", 15, kEmpty)),
  };
  return panels;
}

const std::vector<ControlSpec>& Table() {
  // Filled by a lambda so the three parts can be joined in order: the literal list, the panel
  // controls, then the trailing buttons. C++ runs this static's initialisation once, even on first
  // calls from several threads.
  static const std::vector<ControlSpec> table = [] {
    std::vector<ControlSpec> made = {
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
    };
    // The parameter panels, expanded from their rows (Panels above).
    const auto& panels = PanelRows().controls;
    // Copies the panel controls, so this table does not depend on PanelRows' storage after it is
    // built; their place between the hidden lists and the stand-alone buttons fixes their order in
    // MainControls.
    made.insert(made.end(), panels.begin(), panels.end());
    // Created hidden, so the layout must place these four buttons and make them visible before
    // they can be clicked.
    made.insert(
        made.end(),
        {
            Button("Command13", "", TQM_TEXT("frmMain", "进入设置"), false),
            Button("Command12", "", TQM_TEXT("frmMain", "退出设置"), false),
            Button("Command38", "", TQM_TEXT("frmMain", "重启模块"), false, TQM_TEXT("frmMain", "远程重启模块")),
            Button("Command25", "", TQM_TEXT("frmMain", "复位通信参数"), false,
                   TQM_TEXT("frmMain", "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1")),
        });
    return made;
  }();
  return table;
}

}  // namespace

// The span views the static vector directly, so it stays valid for the rest of the program.
std::span<const ParameterPanel> ParameterPanels() {
  return Panels();
}

std::span<const ControlSpec> MainControls() {
  return Table();
}

// Linear search by exact name; with a duplicated name the first spec in table order wins. Returns
// nullptr for an unknown name. The pointer aims into the static table and stays valid as long as
// the span from MainControls does.
const ControlSpec* FindControl(std::string_view name) {
  const auto& table = Table();
  const auto it = std::find_if(table.begin(), table.end(),
                               [name](const ControlSpec& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

std::string MainWindowCaption() {
  std::string url(kMakerUrl);
  // Each char goes through unsigned char before toupper, because a negative char value (a byte
  // above 0x7F) would be undefined behaviour there; only single bytes are uppercased, so a
  // multi-byte character is left unchanged.
  for (char& c : url) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The translated caption ends in a space, so the result is caption, the uppercased address, one
  // space, then the version text.
  return TQM_TEXT("frmMain", "TQM26 调试软件 ") + url + " " + std::string(kVersionText);
}

}  // namespace tqm
