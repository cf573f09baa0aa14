// The search for an answering module through the window: the probe, the monitor lines of
// every attempt, the port and rate chosen from the answer, the shared reply timer, and the
// window standing aside until the next command.

#include <string>
#include <vector>

#include "window_rig.h"

namespace tqm::fakes {
namespace {

const ByteArray kProbe = Hex("00 03 00 00 00 05 84 18");
const ByteArray kAnswer = WithCrc({0x01, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
const std::vector<int> kRatesTried = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

// A module on `port` that answers the probe at `rate` only.
void AnswerProbeAt(ScriptedSerial& serial, int port, int32_t rate) {
  serial.AddPort(port).responder = [rate](const ByteArray& written, int32_t baud, int) {
    std::optional<ScriptedSerial::Answer> answer;
    if (written == kProbe && baud == rate) answer = ScriptedSerial::Answer{kAnswer};
    return answer;
  };
}

std::string Attempt(int port, int rate) {
  return "COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}

bool RunSearch(WindowRig& rig) {
  EXPECT_TRUE(rig.view.Click("Command1"));
  return rig.clock.AdvanceUntil([&] { return rig.view.ButtonOf("Command1").Enabled(); }, 120000);
}

TEST(WindowSearch, FindsTheModuleAt300OnPort3AfterTwoSilentPorts) {
  WindowRig rig;
  rig.view.settings.values["Config/Baudrate"] = "3";
  AnswerProbeAt(rig.serial, 3, 300);
  rig.LoadWith({1, 2, 3});
  rig.view.Box("fhGPRSaddr").SetText("9");
  rig.view.ListOf("bt").SetSelected(4);

  ASSERT_TRUE(rig.view.Click("Command1"));
  EXPECT_FALSE(rig.view.ButtonOf("Command1").Enabled());
  EXPECT_EQ(rig.window->RequestKind, -1);
  EXPECT_EQ(rig.view.ListOf("bt").Text(), "1200");
  EXPECT_EQ(rig.Text("fhGPRSaddr"), " ");
  ASSERT_TRUE(
      rig.clock.AdvanceUntil([&] { return rig.view.ButtonOf("Command1").Enabled(); }, 120000));

  std::string expected;
  for (int port : {1, 2}) {
    for (int rate : kRatesTried) {
      expected += "开始检测: " + Attempt(port, rate) + "\r\n";
      expected += "完成检测: " + Attempt(port, rate) + ", 通讯超时\r\n";
    }
    // The rate table has no 56000: the port is left there.
    expected += "开始检测: " + Attempt(port, 56000) + "\r\n";
    expected += "完成检测: " + Attempt(port, 56000) + ", 通讯超时\r\n";
  }
  expected += "开始检测: " + Attempt(3, 300) + "\r\n";
  expected += "收到: \r\n    " + GetHEXString(kAnswer) + "\r\n";
  expected += "完成检测: " + Attempt(3, 300) + ", 通讯正常\r\n";
  expected += "检测完成!\r\n";
  EXPECT_EQ(rig.Monitor(), expected);

  for (const ByteArray& frame : rig.serial.AllWritten()) EXPECT_EQ(frame, kProbe);
  EXPECT_EQ(rig.view.ListOf("ComboPort").Text(), "COM3");
  EXPECT_EQ(rig.view.ListOf("Combt").Text(), "9600");  // no entry for 300
  EXPECT_EQ(rig.view.ListOf("bt").Text(), "1200");
  EXPECT_EQ(rig.Text("fhGPRSaddr"), " ");
  EXPECT_EQ(rig.window->oAC(), nullptr);
  EXPECT_EQ(rig.window->RequestKind, -1);
  EXPECT_FALSE(rig.window->oComm()->PortOpen());
  EXPECT_FALSE(rig.view.TimerOf("Timer1").Enabled());
  EXPECT_EQ(rig.view.TimerOf("Timer1").Interval(), 300);
  EXPECT_TRUE(rig.view.messages.shown.empty());
  EXPECT_TRUE(rig.view.settings.values.count("Config/ComPort") == 0);
}

TEST(WindowSearch, AfterTheSearchTheWindowIgnoresReportsUntilTheNextCommand) {
  WindowRig rig;
  AnswerProbeAt(rig.serial, 3, 300);
  rig.LoadWith({3});
  ASSERT_TRUE(RunSearch(rig));
  rig.OpenPort(3, "9600");
  ASSERT_TRUE(rig.window->oComm()->PortOpen());
  const std::string monitor = rig.Monitor();

  rig.serial.Deliver(3, WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB}));
  rig.clock.Advance(2000);
  EXPECT_EQ(rig.Monitor(), monitor);
  EXPECT_EQ(rig.Text("TC"), "");
  EXPECT_FALSE(rig.view.TimerOf("Timer1").Enabled());
  EXPECT_EQ(rig.window->oComm()->DataLen(), 7);  // the bytes wait in the port object

  rig.view.Click("Command8");  // a command takes the reply handling back
  EXPECT_EQ(rig.window->RequestKind, 2);
  rig.serial.Deliver(3, Hex("00"));
  rig.clock.Advance(1000);
  EXPECT_EQ(rig.window->oComm()->DataLen(), 0);
}

TEST(WindowSearch, EnginesRearmingOfTheSharedTimerStands) {
  WindowRig rig;
  rig.LoadWith({1});
  ITimer& timer1 = rig.view.TimerOf("Timer1");
  EXPECT_EQ(timer1.Tick.ListenerCount(), 1u);  // the window, from its construction
  rig.view.Click("Command1");
  // The engine attached in InitComm, after the window; ticks reach receivers in that order.
  EXPECT_EQ(timer1.Tick.ListenerCount(), 2u);
  // InitComm leaves Timer1 at 300 ms; the first attempt comes on its first tick.
  rig.clock.Advance(300);
  // On that tick the window's receiver ran first and switched Timer1 off; the engine's
  // step ran after it and armed the answer wait for 300 baud, which stands.
  const int32_t wait = AnswerWaitMs(kProbe.size(), 300);
  EXPECT_EQ(rig.serial.Find(1)->written.size(), 1u);
  EXPECT_TRUE(rig.view.TimerOf("Timer1").Enabled());
  EXPECT_EQ(rig.view.TimerOf("Timer1").Interval(), wait);
  rig.clock.Advance(wait);
  EXPECT_TRUE(rig.view.TimerOf("Timer1").Enabled());
  EXPECT_EQ(rig.view.TimerOf("Timer1").Interval(), 10);

  ASSERT_TRUE(rig.clock.AdvanceUntil([&] { return rig.window->oAC() == nullptr; }, 120000));
  EXPECT_EQ(timer1.Tick.ListenerCount(), 1u);  // the released engine no longer listens
}

TEST(WindowSearch, AfterASearchWithoutAnswerRepliesComeTheEnginesTenMillisecondsLater) {
  WindowRig rig;
  // Silent to the probe, answers the temperature read.
  rig.serial.AddPort(1).responder = [](const ByteArray& written, int32_t, int) {
    std::optional<ScriptedSerial::Answer> answer;
    if (written != kProbe) answer = ScriptedSerial::Answer{WithCrc({0x01, 0x03, 0x02, 0x00, 0xEB})};
    return answer;
  };
  rig.LoadWith({1});
  ASSERT_TRUE(RunSearch(rig));
  const std::string tail = "完成检测: " + Attempt(16, 300) + ", 通讯超时\r\n检测完成!\r\n";
  ASSERT_GE(rig.Monitor().size(), tail.size());
  EXPECT_EQ(rig.Monitor().substr(rig.Monitor().size() - tail.size()), tail);
  EXPECT_EQ(rig.view.TimerOf("Timer1").Interval(), 10);

  rig.OpenPort(1);
  rig.view.Box("Slaveaddr").SetText("1");
  rig.view.Click("Command8");
  const uint64_t clicked = rig.clock.Now();
  ASSERT_TRUE(rig.clock.AdvanceUntil([&] { return rig.Text("TC") == "23.5"; }, 2000));
  EXPECT_LT(rig.clock.Now() - clicked, 300u);
}

// Where the answer comes from and what the port panel then shows.
struct Finding {
  const char* what;
  std::vector<int> listed;  // ports present at load
  int answering_port;       // present from the search on
  int32_t rate;
  const char* chosen_port_before;
  const char* rate_before;
  const char* port_shown;
  const char* rate_shown;
};

TEST(WindowSearch, SelectsTheFoundPortAndRateWhereThePanelListsThem) {
  const std::vector<Finding> findings = {
      {"port 5 of 2 and 5", {2, 5}, 5, 300, "COM2", "9600", "COM5", "9600"},
      {"a port not listed", {2}, 5, 300, "COM2", "9600", "COM2", "9600"},
      // At 1200 the answer wait outlasts the report of an answer (about 200 ms).
      {"an answer at 1200", {1}, 1, 1200, "COM1", "9600", "COM1", "1200"},
  };
  for (const Finding& f : findings) {
    SCOPED_TRACE(f.what);
    WindowRig rig;
    rig.LoadWith(f.listed);
    AnswerProbeAt(rig.serial, f.answering_port, f.rate);
    rig.Choose("ComboPort", f.chosen_port_before);
    rig.Choose("Combt", f.rate_before);
    rig.window->AllowMonitor = false;  // the search's lines do not depend on it
    ASSERT_TRUE(RunSearch(rig));
    EXPECT_EQ(rig.view.ListOf("ComboPort").Text(), f.port_shown);
    EXPECT_EQ(rig.view.ListOf("Combt").Text(), f.rate_shown);
    EXPECT_NE(rig.Monitor().find("完成检测: " + Attempt(f.answering_port, f.rate) + ", 通讯正常"),
              std::string::npos);
    EXPECT_EQ(rig.window->oAC(), nullptr);
  }
}

TEST(WindowSearch, CanRunAgainAfterItsEngineWasReleased) {
  WindowRig rig;
  AnswerProbeAt(rig.serial, 1, 300);
  rig.LoadWith({1});
  ASSERT_TRUE(RunSearch(rig));
  rig.view.Click("Command23");
  ASSERT_TRUE(RunSearch(rig));
  EXPECT_EQ(rig.Monitor(), " 开始检测: " + Attempt(1, 300) + "\r\n收到: \r\n    " +
                               GetHEXString(kAnswer) + "\r\n完成检测: " + Attempt(1, 300) +
                               ", 通讯正常\r\n检测完成!\r\n");
}

}  // namespace
}  // namespace tqm::fakes
