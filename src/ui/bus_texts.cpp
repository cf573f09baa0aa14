/*
 * Words the bus window's fault texts, parameter captions and values. Fault texts and captions are
 * source texts of the context "Bus" and are translated at call time through the translator passed
 * in. Values are formatted here: tenths always with one decimal, the caller's decimal separator
 * and the parameter's unit, and list entries in upper case.
 */
#include "ui/bus_texts.h"

#include <cctype>

namespace tqm {
namespace {

// One row of kCaptions: a parameter id and the source text of its caption.
struct CaptionRow {
  std::string_view id;
  std::string_view caption;
};
// The parameters a profile, the bus table or the calibration names, by the captions of the
// window's panels without their ranges.
constexpr CaptionRow kCaptions[] = {
    {"temperature", TQM_TEXT("Bus", "实时温度")},
    {"address-baud", TQM_TEXT("Bus", "站地址/波特率")},
    {"baud", TQM_TEXT("Bus", "波特率")},
    {"sensor-calibration", TQM_TEXT("Bus", "传感器温度校准")},
    {"module-temperature", TQM_TEXT("Bus", "模块温度")},
    {"cold-junction-calibration", TQM_TEXT("Bus", "冷端温度校准")},
    {"sensor-type", TQM_TEXT("Bus", "传感器类型")},
    {"stop-bits", TQM_TEXT("Bus", "停止位")},
    {"parity", TQM_TEXT("Bus", "校验")},
    {"auto-send", TQM_TEXT("Bus", "自动发送功能")},
    {"auto-send-interval", TQM_TEXT("Bus", "自动发送时间间隔")},
    {"auto-send-protocol", TQM_TEXT("Bus", "自动发送协议")},
    {"id", "ID"},
    {"resistance", TQM_TEXT("Bus", "电阻值")},
    {"setup-mode", TQM_TEXT("Bus", "设置模式")},
    {"de-level", TQM_TEXT("Bus", "DE驱动电平")},
    {"de-lead", TQM_TEXT("Bus", "DE驱动提前时间")},
    {"de-lag", TQM_TEXT("Bus", "DE驱动滞后时间")},
    {"pwm-prescaler", TQM_TEXT("Bus", "PWM分频")},
    {"pwm-value", TQM_TEXT("Bus", "PWM值")},
    {"pwm-upper", TQM_TEXT("Bus", "PWM输出上限温度")},
    {"pwm-lower", TQM_TEXT("Bus", "PWM输出下限温度")},
};

}  // namespace

std::string FaultText(master::ModuleFault fault, const ITranslator& texts) {
  using master::ModuleFault;
  // The starting text covers ModuleFault::Port, whose case leaves it unchanged. Any value the
  // switch does not list also gets this text.
  std::string_view text = TQM_TEXT("Bus", "串口出错");
  switch (fault) {
    case ModuleFault::BadValue:
      text = TQM_TEXT("Bus", "数值无效");
      break;
    case ModuleFault::NoAnswer:
      text = TQM_TEXT("Bus", "无应答");
      break;
    case ModuleFault::Exception:
      text = TQM_TEXT("Bus", "模块拒绝（异常应答）");
      break;
    case ModuleFault::SensorFault:
      text = TQM_TEXT("Bus", "传感器错误");
      break;
    case ModuleFault::Corrupt:
      text = TQM_TEXT("Bus", "应答损坏");
      break;
    case ModuleFault::ReadBackDiffers:
      text = TQM_TEXT("Bus", "读回值不一致");
      break;
    case ModuleFault::Port:
      break;
  }
  // The source text, not its translation, is the key given to the translator.
  return texts.translate(kBusContext, text);
}

std::string ParameterCaption(std::string_view id, const ITranslator& texts) {
  for (const CaptionRow& row : kCaptions) {
    // Linear search where the first matching row wins. An unknown id is returned as it is,
    // untranslated.
    if (row.id == id) return texts.translate(kBusContext, row.caption);
  }
  return std::string(id);
}

std::string TenthsText(int32_t tenths, char decimal_separator) {
  // Working on the magnitude keeps the sign out of the digits. For example, -5 gives "-0.5" with
  // '.', and -123 gives "-12.3".
  const int32_t magnitude = tenths < 0 ? -tenths : tenths;
  return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + decimal_separator +
         static_cast<char>('0' + magnitude % 10);
}

std::string ValueText(const Parameter& param, const Value& value, char decimal_separator) {
  // Tenths skip FormatValue so the window's decimal separator is used. The unit follows after a
  // space unless it is empty.
  if (const auto* tenths = std::get_if<TenthsValue>(&value)) {
    std::string text = TenthsText(tenths->tenths, decimal_separator);
    if (!param.unit.empty()) text += " " + std::string(param.unit);
    return text;
  }
  std::string text = FormatValue(param, value);
  // Entries as the window's lists show them: "PT100", "K".
  if (param.type == ValueType::Entry) {
    // The char is cast to unsigned char because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace tqm
