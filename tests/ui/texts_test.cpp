// The window's texts through a translator: patterns with their arguments, and every
// composed message built from translated parts, so no Chinese is left in another language.

#include <gtest/gtest.h>

#include <string>

#include "ui/command_buttons.h"
#include "ui/messages.h"
#include "ui/reply_display.h"
#include "platform/texts.h"

namespace tqm {
namespace {

// Marks every text it gives: "<context:source>", with %n kept, so a test sees which
// parts went through the translator and which did not.
class MarkingTranslator : public ITranslator {
 public:
  std::string translate(std::string_view context, std::string_view source,
                        std::string_view) const override {
    return "<" + std::string(context) + ":" + std::string(source) + ">";
  }
};

TEST(WithArgs, PutsTheArgumentsWhereThePatternNamesThem) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  for (const Case& c : {
           Case{"COM%1：%2", "COM3：/dev/ttyUSB0"},
           Case{"%2 on %1", "/dev/ttyUSB0 on 3"},  // a translation may move them
           Case{"%1%1", "33"},
           Case{"100% %3", "100% %3"},  // no such argument: left as written
           Case{"%", "%"},
       }) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(WithArgs(c.pattern, {"3", "/dev/ttyUSB0"}), c.expected);
  }
}

TEST(Texts, SourceTextsAreTheChineseAsWritten) {
  EXPECT_EQ(SourceTexts().translate("Messages", kPortNotOpenText), "串口未打开!");
  EXPECT_EQ(PortToolTip(3, "/dev/ttyUSB0", "/dev/serial/by-id/usb-X"),
            "COM3：/dev/ttyUSB0\n固定名称：/dev/serial/by-id/usb-X");
  EXPECT_EQ(PortToolTip(40, "/dev/pts/4", ""), "COM40：/dev/pts/4");
  EXPECT_EQ(PortToolTip(41, "", ""), "") << "a number that stands for nothing explains nothing";
}

TEST(Texts, ComposedMessagesAreMadeOfTranslatedParts) {
  const MarkingTranslator marks;
  EXPECT_EQ(ModbusExceptionText(0x02, marks),
            "<Messages:模块返回异常响应，异常码 02：<Messages:非法数据地址>>\r\n"
            "<Messages:模块没有该寄存器，请确认模块型号与固件版本。>");
  EXPECT_EQ(OpenFailureText(3, OpenFailure::Busy, "/dev/ttyUSB0", "busy", marks),
            "<Messages:无法打开串口 <Messages:COM3（/dev/ttyUSB0）>："
            "<Messages:串口正被其他程序占用，请先关闭该程序。>>\r\n<Messages:系统信息：busy>");
  EXPECT_EQ(PortLostText(3, "", "", marks),
            "<Messages:串口 COM3的设备已断开，串口已关闭。请检查连接后重新打开。>");

  // A refusal: its pattern and the panel it names, each translated.
  const CommandRow* row = FindCommand("Command9");
  ASSERT_NE(row, nullptr);
  CommandInputs in;
  in.slave_addr_text = "x";
  const BuildResult bad_address = BuildRequest(*row, in, marks);
  ASSERT_TRUE(std::holds_alternative<Refusal>(bad_address));
  EXPECT_EQ(std::get<Refusal>(bad_address).message,
            "<Messages:通迅地址不是有效的数字，“<frmMain:传感器温度校准(-12.8-12.7)>”的指令未发送>");
  in.slave_addr_text = "1";
  in.value_text = "99999";
  const BuildResult too_big = BuildRequest(*row, in, marks);
  ASSERT_TRUE(std::holds_alternative<Refusal>(too_big));
  EXPECT_EQ(std::get<Refusal>(too_big).message, "<Messages:“<frmMain:传感器温度校准(-12.8-12.7)>”的数值超出范围（"
            "<Messages:-3276.8～3276.7>），指令未发送>");

  const uint8_t error_value[] = {0x01, 0x03, 0x02, 0xF8, 0x00, 0x00, 0x00};
  const DecodedReply decoded = DecodeReply(2, error_value, '.', marks);
  ASSERT_EQ(decoded.updates.size(), 1u);
  EXPECT_EQ(decoded.updates[0].text, "<frmMain:错误>");
}

TEST(Texts, ALineBreakOfATranslationBecomesTheBoxesLineBreak) {
  class Lines : public ITranslator {
   public:
    std::string translate(std::string_view, std::string_view source,
                          std::string_view) const override {
      if (source.find("dialout") != std::string_view::npos) return "No permission.\nJoin dialout.";
      return std::string(source);
    }
  };
  const std::string text = OpenFailureText(1, OpenFailure::PermissionDenied, "", "", Lines());
  EXPECT_NE(text.find("No permission.\r\nJoin dialout."), std::string::npos) << text;
  // And in Chinese the text stays as the window always showed it.
  EXPECT_NE(OpenFailureText(1, OpenFailure::PermissionDenied, "", "")
                .find("没有访问该串口的权限。\r\n请将当前用户加入 dialout 组"),
            std::string::npos);
}

}  // namespace
}  // namespace tqm
