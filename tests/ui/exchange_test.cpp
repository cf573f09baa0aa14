// The request and reply exchange driven through the window: clicks on the command buttons,
// frames on a scripted line, replies decoded into the controls by request kind.

#include <optional>
#include <string>
#include <vector>

#include "ui/command_buttons.h"
#include "protocol/guard_values.h"
#include "ui/main_controls.h"
#include "window_rig.h"

namespace tqm::fakes {
namespace {

constexpr int kPort = 3;

// A window on an open port 3 at 9600, addressing station 1.
class WindowExchange : public ::testing::Test, public WindowRig {
 protected:
  void SetUp() override {
    LoadWith({kPort});
    OpenPort(kPort);
    ASSERT_TRUE(window->oComm()->PortOpen());
    view.Box("Slaveaddr").SetText("1");
    view.messages.shown.clear();
  }

  // The module answers every write with station 1, function 03, two data bytes.
  void ReplyWithRegister(uint8_t high, uint8_t low) {
    AnswerEveryWrite(kPort, WithCrc({0x01, 0x03, 0x02, high, low}));
  }
  // Runs long enough for any reply to be reported and decoded.
  void Settle() { clock.Advance(1000); }
};

TEST_F(WindowExchange, LiveTemperatureOfStationOneShowsInTcAbout450MsLater) {
  ReplyWithRegister(0x00, 0xEB);
  view.Box("TC").SetText("old");
  ASSERT_TRUE(view.Click("Command8"));
  const uint64_t clicked = clock.Now();

  EXPECT_EQ(serial.AllWritten().back(), Hex("01 03 00 00 00 01 84 0A"));
  EXPECT_EQ(Text("TC"), "");
  EXPECT_EQ(Monitor(), "发送: \r\n01 03 00 00 00 01 84 0A\r\n");
  EXPECT_EQ(window->RequestKind, 2);

  ASSERT_TRUE(clock.AdvanceUntil([&] { return Text("TC") == "23.5"; }, 2000));
  // 20 ms on the line, up to 50 ms to the next poll, 150 ms of silence, 300 ms reply timer.
  EXPECT_GE(clock.Now() - clicked, 450u);
  EXPECT_LE(clock.Now() - clicked, 530u);
  EXPECT_EQ(Monitor(),
            "发送: \r\n01 03 00 00 00 01 84 0A\r\n"
            "接收: \r\n01 03 02 00 EB F8 0B\r\n");
  EXPECT_FALSE(view.TimerOf("Timer1").Enabled());
}

TEST_F(WindowExchange, ErrorValueShowsErrorTextAndTheLocaleSeparatorIsUsed) {
  ReplyWithRegister(0xF8, 0x00);
  view.Click("Command8");
  Settle();
  EXPECT_EQ(Text("TC"), "错误");
  EXPECT_NE(Monitor().find("接收: \r\n01 03 02 F8 00 FB 84\r\n"), std::string::npos);

  view.separator = ',';
  ReplyWithRegister(0x00, 0xEB);
  view.Click("Command8");
  Settle();
  EXPECT_EQ(Text("TC"), "23,5");
}

// One row per decoding: the read button, bytes 3 and 4 of the reply, and what the named
// control shows afterwards.
struct DecodingRow {
  const char* what;
  const char* button;
  uint8_t b3, b4;
  const char* control;
  std::optional<std::string> text = {};
  std::optional<int> position = {};
  std::optional<uint32_t> colour = {};
  std::optional<int> preset_position = {};  // the list's position before the click
};

TEST_F(WindowExchange, EveryReadKindDecodesIntoItsControl) {
  const std::vector<DecodingRow> rows = {
      {"2 temperature", "Command8", 0x00, 0xEB, "TC", "23.5"},
      {"2 negative", "Command8", 0xFF, 0x38, "TC", "-20"},
      {"3 module temperature", "Command11", 0x01, 0x00, "Module_T", "25.6"},
      {"3 error value", "Command11", 0xF8, 0x00, "Module_T", "错误"},
      {"5 lamp on", "Command2", 0x00, 0x01, "autosenden", {}, {}, 0x0000FFu},
      {"5 lamp off", "Command2", 0x00, 0x00, "autosenden", {}, {}, 0x000000u},
      {"6 protocol", "Command24", 0x00, 0x02, "protocol", {}, 2},
      {"6 beyond the list keeps", "Command24", 0x00, 0x05, "protocol", {}, 1, {}, 1},
      {"7 interval 25.5", "Command26", 0x00, 0xFF, "SNEDTIME", "25.5"},
      {"7 interval 0.5", "Command26", 0x00, 0x05, "SNEDTIME", "0.5"},
      {"8 id unsigned", "Command36", 0xFF, 0xFF, "random_ID", "65535"},
      {"9 address", "Command20", 0x05, 0x03, "fhGPRSaddr", "5"},
      {"9 baud", "Command20", 0x05, 0x03, "bt", {}, 3},
      {"9 baud beyond the list", "Command20", 0x05, 0x08, "bt", {}, -1, {}, 2},
      {"10 baud", "Command7", 0x05, 0x03, "bt", {}, 3},
      {"11 DE level", "Command16", 0x00, 0x04, "DEP", {}, 4},
      {"12 DE lead", "Command15", 0x00, 0xC8, "DEAT", "200"},
      {"13 DE lag", "Command18", 0x00, 0x0A, "DEDT", "10"},
      {"14 PWM upper", "Command29", 0x01, 0x2C, "DACOUT_Conversion_H", "30"},
      {"15 PWM lower", "Command31", 0xFF, 0xF6, "DACOUT_Conversion_L", "-1"},
      {"16 prescaler", "Command37", 0x00, 0x07, "PWM_PSC", "7"},
      {"17 PWM value unsigned", "Command40", 0xFF, 0xFF, "PWM_DATA", "65535"},
      {"18 cold junction", "Command42", 0x00, 0x7F, "ntcjust", "12.7"},
      {"19 resistance", "Command41", 0x12, 0x34, "RESDATA", "4660"},
      {"31 calibration, no error text", "Command10", 0xF8, 0x00, "tadjust", "-204.8"},
      {"36 sensor RES", "Command35", 0x00, 0x1E, "sensor_type", {}, 10},
      {"36 code 31 beyond the list", "Command35", 0x00, 0x1F, "sensor_type", {}, -1, {}, 4},
      {"36 code outside the map", "Command35", 0x00, 0x02, "sensor_type", {}, -1, {}, 4},
      {"50 stop bits", "Command65", 0x00, 0x02, "usart_stop", {}, 2},
      {"51 parity", "Command55", 0x00, 0x01, "usart_PS", {}, 1},
  };
  for (const DecodingRow& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.preset_position) view.ListOf(row.control).SetSelected(*row.preset_position);
    ReplyWithRegister(row.b3, row.b4);
    ASSERT_TRUE(view.Click(row.button));
    Settle();
    if (row.text) {
      EXPECT_EQ(Text(row.control), *row.text);
    }
    if (row.position) {
      EXPECT_EQ(view.ListOf(row.control).Selected(), *row.position);
    }
    if (row.colour) {
      EXPECT_EQ(view.ShapeOf(row.control).FillColor(), *row.colour);
    }
  }
  EXPECT_TRUE(view.messages.shown.empty());
}

TEST_F(WindowExchange, BaudReadLeavesTheAddressBoxAlone) {
  view.Box("fhGPRSaddr").SetText("7");
  ReplyWithRegister(0x05, 0x03);
  view.Click("Command7");
  Settle();
  EXPECT_EQ(view.ListOf("bt").Text(), "9600");
  EXPECT_EQ(Text("fhGPRSaddr"), "7");
}

TEST_F(WindowExchange, BadCrcAndTooShortRepliesLeaveNoTrace) {
  const std::vector<std::pair<const char*, ByteArray>> replies = {
      {"flipped CRC byte", Hex("01 03 02 00 EB F8 0C")},
      {"two bytes", Hex("01 03")},
      {"frame with a trailing byte", Hex("01 03 02 00 EB F8 0B 55")},
  };
  for (const auto& [what, reply] : replies) {
    SCOPED_TRACE(what);
    view.Click("Command23");
    AnswerEveryWrite(kPort, reply);
    view.Click("Command8");
    Settle();
    EXPECT_EQ(Text("TC"), "");
    EXPECT_EQ(Monitor(), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
  }
}

TEST_F(WindowExchange, TwoQuickReadsDecodeTheFirstReplyByTheSecondKind) {
  // The module answers the temperature read only.
  serial.AddPort(kPort).responder = [](const ByteArray& written, int32_t, int) {
    std::optional<ScriptedSerial::Answer> answer;
    if (written[3] == 0x00)
      answer = ScriptedSerial::Answer{WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB})};
    return answer;
  };
  view.Click("Command8");
  view.Click("Command11");
  Settle();
  EXPECT_EQ(Text("TC"), "");
  EXPECT_EQ(Text("Module_T"), "23.5");
}

TEST_F(WindowExchange, ModbusExceptionIsLoggedAndReportedButNeverDecoded) {
  struct Case {
    const char* button;
    ByteArray reply;
    const char* meaning;
  };
  const std::vector<Case> cases = {
      {"Command8", WithCrc({0x01, 0x83, 0x02}), "02：非法数据地址"},
      {"Command13", WithCrc({0x01, 0x86, 0x03}), "03：非法数据值"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    view.messages.shown.clear();
    view.Box("TC").SetText("");
    AnswerEveryWrite(kPort, c.reply);
    view.Click(c.button);
    Settle();
    EXPECT_EQ(Text("TC"), "");
    EXPECT_NE(Monitor().find("接收: \r\n" + GetHEXString(c.reply) + "\r\n"), std::string::npos);
    ASSERT_EQ(view.messages.shown.size(), 1u);
    EXPECT_NE(view.messages.shown[0].text.find(c.meaning), std::string::npos)
        << view.messages.shown[0].text;
    EXPECT_EQ(view.messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.messages.shown[0].title, "");
  }
}

TEST_F(WindowExchange, ResetConfirmationOnlyWhenTheGuardValueIsEchoed) {
  const uint8_t high = kResetGuardValue >> 8, low = kResetGuardValue & 0xFF;
  AnswerEveryWrite(kPort, WithCrc({0x01, 0x06, 0x01, 0x09, high, low}));
  bool reply_logged_before_box = true;
  view.messages.on_show = [&] {
    reply_logged_before_box = Monitor().find("接收: ") != std::string::npos;
  };
  view.Click("Command25");
  EXPECT_EQ(window->RequestKind, 4);
  Settle();
  ASSERT_EQ(view.messages.shown.size(), 1u);
  EXPECT_EQ(view.messages.shown[0].text, "复位成功");
  EXPECT_EQ(view.messages.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(view.messages.shown[0].title, "");
  EXPECT_FALSE(reply_logged_before_box);
  EXPECT_NE(Monitor().find("接收: "), std::string::npos);

  view.messages.shown.clear();
  view.Click("Command23");
  AnswerEveryWrite(kPort, WithCrc({0x01, 0x06, 0x01, 0x09, 0x00, 0x00}));
  view.Click("Command25");
  Settle();
  EXPECT_TRUE(view.messages.shown.empty());
  EXPECT_NE(Monitor().find("接收: \r\n01 06 01 09 00 00"), std::string::npos);
}

// A modal box lets other events run: a reply taken while the reset box is open must not
// disturb the reply that the box belongs to.
TEST_F(WindowExchange, ReplyTakenWhileTheResetBoxIsOpenLeavesTheFirstOneIntact) {
  const uint8_t high = kResetGuardValue >> 8, low = kResetGuardValue & 0xFF;
  const ByteArray echo = WithCrc({0x01, 0x06, 0x01, 0x09, high, low});
  const ByteArray other = WithCrc({0x02, 0x06, 0x01, 0x09, high, low});
  AnswerEveryWrite(kPort, echo);
  bool nested = false;
  view.messages.on_show = [&] {
    if (nested) return;
    nested = true;
    serial.Deliver(kPort, other);
    clock.Advance(1000);
  };
  view.Click("Command25");
  Settle();
  // The second confirmation comes while the first box is open: written to the monitor.
  EXPECT_EQ(view.messages.shown.size(), 1u);
  EXPECT_EQ(view.messages.most_open, 1);
  EXPECT_EQ(Monitor(), "发送: \r\n" + GetHEXString(serial.AllWritten().back()) + "\r\n" +
                           "提示（已有提示框打开，未弹出）：复位成功\r\n" + "接收: \r\n" +
                           GetHEXString(other) + "\r\n" +
                           "提示框打开期间另有 1 条提示，已记入监视窗口。\r\n" + "接收: \r\n" +
                           GetHEXString(echo) + "\r\n");
}

// A module that keeps sending exception replies after a read: each arrives as a frame of
// its own while the first box is open (its event loop keeps the port polled). Before the
// gate each opened a box inside the last one, until the stack gave out.
TEST_F(WindowExchange, ExceptionsWhileABoxIsOpenGoToTheMonitorNotIntoNestedBoxes) {
  const ByteArray exception = WithCrc({0x01, 0x83, 0x02});
  AnswerEveryWrite(kPort, exception);
  constexpr int kFrames = 40;
  view.messages.on_show = [&] {
    // The modal box's loop: the line keeps delivering one frame every 500 ms.
    if (view.messages.open > 1) return;  // a nested box: let it close at once
    for (int i = 0; i < kFrames; ++i) {
      serial.Deliver(kPort, exception);
      clock.Advance(500);
    }
  };
  view.Click("Command8");
  Settle();
  EXPECT_EQ(view.messages.most_open, 1);
  EXPECT_EQ(view.messages.shown.size(), 1u);
  EXPECT_EQ(window->Messages().HeldBack(), kFrames);
  const std::string monitor = Monitor();
  std::size_t noted = 0;
  for (auto at = monitor.find(
           "提示（已有提示框打开，未弹出）：模块返回异常响应，异常码 02：非法数据地址");
       at != std::string::npos; at = monitor.find("提示（已有提示框打开", at + 1)) {
    ++noted;
  }
  EXPECT_EQ(noted, static_cast<std::size_t>(kFrames)) << "each with its meaning";
  EXPECT_NE(monitor.find("提示框打开期间另有 40 条提示"), std::string::npos);

  // Once the box is closed the next exception opens a box again, and only one.
  view.messages.on_show = nullptr;
  serial.Deliver(kPort, exception);
  Settle();
  EXPECT_EQ(view.messages.shown.size(), 2u);
  EXPECT_EQ(view.messages.most_open, 1);
}

// Every box of the window goes through the one gate: an unplugged adapter's message that
// comes while an exception's box is open is written to the monitor, and the port closes.
TEST_F(WindowExchange, APortLostWhileABoxIsOpenIsNotedAndThePortStillCloses) {
  AnswerEveryWrite(kPort, WithCrc({0x01, 0x83, 0x02}));
  view.messages.on_show = [&] {
    if (view.messages.open > 1) return;
    serial.Find(kPort)->lost = true;
    clock.Advance(200);
  };
  view.Click("Command8");
  Settle();
  EXPECT_EQ(view.messages.most_open, 1);
  EXPECT_FALSE(window->oComm()->PortOpen());
  EXPECT_NE(Monitor().find("提示（已有提示框打开，未弹出）：串口 COM3"), std::string::npos)
      << Monitor();
}

// A two-wire adapter hands back the request in front of the reply: the reply is decoded,
// and the monitor shows the echo as such.
TEST_F(WindowExchange, AnAdaptersEchoInFrontOfTheReplyIsShownAsEchoAndLeftOut) {
  const ByteArray request = Hex("01 03 00 00 00 01 84 0A");
  const ByteArray reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
  ByteArray both = request;
  both.insert(both.end(), reply.begin(), reply.end());
  AnswerEveryWrite(kPort, both);
  view.Click("Command8");
  Settle();
  EXPECT_EQ(Text("TC"), "23.5");
  EXPECT_EQ(Monitor(),
            "发送: \r\n01 03 00 00 00 01 84 0A\r\n"
            "接收(回显): \r\n01 03 00 00 00 01 84 0A\r\n"
            "接收: \r\n01 03 02 00 EB F8 0B\r\n");
  EXPECT_TRUE(view.messages.shown.empty());
}

// A floating line's stray byte in front of the reply (and, on a two-wire adapter, between
// the echo and the reply): the reply is decoded and the monitor shows the stray bytes on a
// line of their own; a stray byte in front of a damaged reply mends nothing.
TEST_F(WindowExchange, StrayBytesInFrontOfAGoodReplyAreShownAndLeftOut) {
  const ByteArray request = Hex("01 03 00 00 00 01 84 0A");
  const ByteArray reply = WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB});
  auto joined = [](std::initializer_list<ByteArray> parts) {
    ByteArray out;
    for (const ByteArray& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const struct {
    const char* what;
    ByteArray received;
    const char* monitor;
  } rows[] = {
      {"stray byte in front", joined({{0x00}, reply}),
       "接收(杂散字节): \r\n00\r\n"
       "接收: \r\n01 03 02 00 EB F8 0B\r\n"},
      {"stray bytes around the echo", joined({{0xFF}, request, {0x00}, reply}),
       "接收(杂散字节): \r\nFF\r\n"
       "接收(回显): \r\n01 03 00 00 00 01 84 0A\r\n"
       "接收(杂散字节): \r\n00\r\n"
       "接收: \r\n01 03 02 00 EB F8 0B\r\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    view.Click("Command23");
    view.Box("TC").SetText("old");
    AnswerEveryWrite(kPort, r.received);
    view.Click("Command8");
    Settle();
    EXPECT_EQ(Text("TC"), "23.5");
    EXPECT_EQ(Monitor(), std::string(" 发送: \r\n01 03 00 00 00 01 84 0A\r\n") + r.monitor);
  }
  ByteArray damaged = reply;
  damaged[4] ^= 0x01;
  view.Click("Command23");
  view.Box("TC").SetText("old");
  AnswerEveryWrite(kPort, joined({{0x00}, damaged}));
  view.Click("Command8");
  Settle();
  EXPECT_EQ(Text("TC"), "") << "cleared by the read, and no value came";
  EXPECT_EQ(Monitor(), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
  EXPECT_TRUE(view.messages.shown.empty());
}

TEST_F(WindowExchange, RefusedValueIsNamedAndNothingIsSent) {
  ReplyWithRegister(0x00, 0xEB);
  view.Click("Command8");
  Settle();
  const size_t written = serial.AllWritten().size();
  const std::string monitor = Monitor();

  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      // box, typed text, button
      {"tadjust", "abc", "Command9"},
      {"tadjust", "4000", "Command9"},
      {"Slaveaddr", "x", "Command8"},
  };
  for (const auto& [box, typed, button] : cases) {
    SCOPED_TRACE(std::string(box) + " = " + typed);
    view.messages.shown.clear();
    view.Box("Slaveaddr").SetText("1");
    view.Box(box).SetText(typed);
    view.Click(button);
    ASSERT_EQ(view.messages.shown.size(), 1u);
    const std::string& text = view.messages.shown[0].text;
    EXPECT_TRUE(text.find("传感器温度校准") != std::string::npos ||
                text.find("通迅地址") != std::string::npos)
        << text;
    EXPECT_EQ(view.messages.shown[0].title, "");
    EXPECT_EQ(serial.AllWritten().size(), written);
    EXPECT_EQ(window->RequestKind, 2);
    EXPECT_EQ(Monitor(), monitor);
    EXPECT_EQ(Text("TC"), "23.5");  // a refused read prepares nothing
  }
}

TEST_F(WindowExchange, ListWriteWithoutSelectionAsksForOne) {
  view.Click("Command8");
  view.ListOf("usart_stop").SetSelected(-1);
  const size_t written = serial.AllWritten().size();
  view.messages.shown.clear();
  view.Click("Command64");
  ASSERT_EQ(view.messages.shown.size(), 1u);
  EXPECT_EQ(view.messages.shown[0].text, "请先选择\r\n");
  EXPECT_EQ(view.messages.shown[0].icon, MessageIcon::None);
  EXPECT_EQ(view.messages.shown[0].title, "");
  EXPECT_EQ(serial.AllWritten().size(), written);
  EXPECT_EQ(window->RequestKind, 2);
}

TEST_F(WindowExchange, WithoutAllowMonitorFramesLeaveNoLines) {
  window->AllowMonitor = false;
  ReplyWithRegister(0x00, 0xEB);
  view.Click("Command8");
  Settle();
  EXPECT_EQ(Text("TC"), "23.5");
  EXPECT_EQ(Monitor(), "");
}

TEST_F(WindowExchange, ClearLeavesOneSpaceBeforeTheNextLine) {
  view.Click("Command8");
  view.Click("Command23");
  EXPECT_EQ(Monitor(), " ");
  view.Click("Command8");
  EXPECT_EQ(Monitor(), " 发送: \r\n01 03 00 00 00 01 84 0A\r\n");
  EXPECT_EQ(view.Box("txtMonitor").Caret(), view.Box("txtMonitor").Length());
}

TEST_F(WindowExchange, EveryCommandButtonSendsItsRegisterThroughTheOnePath) {
  for (const CommandRow& row : CommandTable()) {
    SCOPED_TRACE(std::string(row.button));
    for (const ControlSpec& c : MainControls()) {  // reads before may have cleared lists
      if (c.kind == ControlKind::List || c.kind == ControlKind::EditableList) {
        view.ListOf(c.name).SetSelected(0);
      }
    }
    if (!row.value_control.empty() && view.TextBox(row.value_control)) {
      view.Box(row.value_control).SetText("1");
    }
    const size_t before = serial.AllWritten().size();
    ASSERT_TRUE(view.Click(row.button));
    ASSERT_EQ(serial.AllWritten().size(), before + 1);
    const ByteArray& frame = serial.AllWritten().back();
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[0], 0x01);
    EXPECT_EQ(frame[1], row.function);
    EXPECT_EQ(frame[2] * 256 + frame[3], row.reg);
    EXPECT_EQ(window->RequestKind, row.kind);
    const std::string line = "发送: \r\n" + GetHEXString(frame) + "\r\n";
    EXPECT_EQ(Monitor().substr(Monitor().size() - line.size()), line);
  }
  EXPECT_TRUE(view.messages.shown.empty());
}

TEST(WindowClosedPort, ReadPreparesItsControlStoresItsKindAndSaysThePortIsClosed) {
  WindowRig rig;
  rig.LoadWith({3});
  rig.view.Box("TC").SetText("old");
  rig.view.Click("Command8");
  ASSERT_EQ(rig.view.messages.shown.size(), 1u);
  EXPECT_EQ(rig.view.messages.shown[0].text, "串口未打开!");
  EXPECT_EQ(rig.view.messages.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(rig.view.messages.shown[0].title, "");
  EXPECT_EQ(rig.Text("TC"), "");
  EXPECT_EQ(rig.window->RequestKind, 2);
  EXPECT_TRUE(rig.serial.AllWritten().empty());
  EXPECT_EQ(rig.Monitor(), "");
}

}  // namespace
}  // namespace tqm::fakes
