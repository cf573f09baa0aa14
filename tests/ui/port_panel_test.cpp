// Loading the window, opening and closing the port, the enabled states that follow, the
// two remembered values and unloading.

#include <string>
#include <vector>

#include "window_rig.h"

namespace tqm::fakes {
namespace {

// Copies the entries in order so a whole list can be compared in one expectation.
std::vector<std::string> Entries(FakeList& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.ItemText(i));
  return entries;
}

// Enabled states of the port panel, in the order of the states table.
struct PanelState {
  bool port_list, open, close, line_settings;
  bool operator==(const PanelState&) const = default;
};

// StopBit, Parity and Command1 must share the enabled state of Combt; a mismatch fails here
// instead of being folded into the returned line_settings flag.
PanelState StateOf(FakeMainView& view) {
  const bool line_settings = view.ListOf("Combt").Enabled();
  EXPECT_EQ(view.ListOf("StopBit").Enabled(), line_settings);
  EXPECT_EQ(view.ListOf("Parity").Enabled(), line_settings);
  EXPECT_EQ(view.ButtonOf("Command1").Enabled(), line_settings);
  return {view.ListOf("ComboPort").Enabled(), view.ButtonOf("cmdOpenPort").Enabled(),
          view.ButtonOf("cmdClosePort").Enabled(), line_settings};
}

// GoogleTest calls this PrintTo to show a PanelState readably in failure messages.
void PrintTo(const PanelState& s, std::ostream* os) {
  *os << "{list " << s.port_list << ", open " << s.open << ", close " << s.close
      << ", line settings " << s.line_settings << "}";
}

constexpr PanelState kClosed{true, true, false, true};
constexpr PanelState kOpened{false, false, true, false};
// Differs from kClosed only in that the line settings stay disabled after a failed open.
constexpr PanelState kFailed{true, true, false, false};

TEST(WindowLoad, WithoutPortsWarnsOnceAndStillRestoresTheBaudRate) {
  WindowRig rig;
  rig.view.settings.values["Config/Baudrate"] = "3";
  rig.LoadWith({});
  ASSERT_EQ(rig.view.messages.shown.size(), 1u);
  EXPECT_EQ(rig.view.messages.shown[0].text, "未发现串口!");
  EXPECT_EQ(rig.view.messages.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(rig.view.messages.shown[0].title, "警告");
  EXPECT_EQ(rig.view.ListOf("ComboPort").Count(), 0);
  EXPECT_EQ(rig.view.ListOf("Combt").Text(), "9600");

  rig.serial.ClearCalls();
  rig.view.Click("cmdOpenPort");
  // With no port listed, Open reaches no open call and stores no port number.
  EXPECT_EQ(rig.serial.CountCalls("open"), 0);
  EXPECT_TRUE(rig.view.settings.values.count("Config/ComPort") == 0);
}

// Devices this user may not open (not in the dialout group) were once dropped from the list
// without a word, leaving "未发现串口!" alone.
TEST(WindowLoad, WithOnlyRefusedPortsNamesThemAndTheFix) {
  WindowRig rig;
  // Ports 1 and 17 exist but refuse access, so they are left out of the list and named in the
  // warning instead.
  for (int n : {1, 17}) {
    ScriptedSerial::Port& p = rig.serial.AddPort(n);
    p.present = false;
    p.failure = OpenFailure::PermissionDenied;
  }
  rig.LoadWith({});
  ASSERT_EQ(rig.view.messages.shown.size(), 1u);
  const ShownMessage& shown = rig.view.messages.shown[0];
  // rfind with position 0 matches only at the start, so the text must begin with the no-port
  // message.
  EXPECT_EQ(shown.text.rfind("未发现串口!", 0), 0u) << shown.text;
  for (const char* part :
       {"COM1（scripted1）", "COM17（scripted17）", "dialout", "注销并重新登录", "id -nG"}) {
    EXPECT_NE(shown.text.find(part), std::string::npos) << part << "\n" << shown.text;
  }
  EXPECT_EQ(shown.title, "警告");
  EXPECT_EQ(rig.view.ListOf("ComboPort").Count(), 0);
}

// Some ports open, others are refused: the refused ones are named once, with a choice not
// to be told again, which holds until another set of devices is refused.
TEST(WindowLoad, RefusedPortsBesideWorkingOnesAreNamedUntilTheUserSaysNoMore) {
  // Each call acts as one program start: a fresh rig gets the settings left by the previous call
  // and hands its own back.
  auto load = [](FakeSettings& settings, std::vector<int> refused_ports, bool tick) {
    WindowRig rig;
    rig.view.settings = settings;
    rig.view.messages.tick_opt_out = tick;
    for (int n : refused_ports) {
      ScriptedSerial::Port& p = rig.serial.AddPort(n);
      p.present = false;
      p.failure = OpenFailure::PermissionDenied;
    }
    rig.serial.AddPort(2).present = false;  // missing, not refused: not named
    rig.LoadWith({3});
    settings = rig.view.settings;
    EXPECT_EQ(Entries(rig.view.ListOf("ComboPort")), std::vector<std::string>{"COM3"});
    return rig.view.messages.shown;
  };
  FakeSettings settings;
  std::vector<ShownMessage> shown = load(settings, {1}, false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("COM1（scripted1）"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find("未发现串口"), std::string::npos);
  EXPECT_EQ(shown[0].text.find("COM2"), std::string::npos);
  // Second start, same refused port: the box still appears, because the opt-out was not ticked at
  // the first start; this time the user ticks it.
  EXPECT_EQ(load(settings, {1}, true).size(), 1u) << "not ticked before: shown again";
  // Third start, same set of refused ports after the tick: no box at all.
  EXPECT_TRUE(load(settings, {1}, false).empty()) << "ticked: not shown for the same ports";
  // Fourth start, port 4 also refused: the set differs, so the box returns despite the earlier
  // tick.
  EXPECT_EQ(load(settings, {1, 4}, false).size(), 1u) << "another port refused: shown again";
}

TEST(WindowLoad, FirstStartListsThePortsInOrderAndSelectsNoPort) {
  WindowRig rig;
  // Ports passed out of order are listed in ascending number.
  rig.LoadWith({12, 3});
  EXPECT_TRUE(rig.view.messages.shown.empty());
  EXPECT_EQ(Entries(rig.view.ListOf("ComboPort")), (std::vector<std::string>{"COM3", "COM12"}));
  EXPECT_EQ(rig.view.ListOf("ComboPort").Selected(), -1);
  // With empty settings, the line settings show their defaults of 1200, one stop bit and no
  // parity.
  EXPECT_EQ(rig.view.ListOf("Combt").Text(), "1200");
  EXPECT_EQ(rig.view.ListOf("StopBit").Text(), "1");
  EXPECT_EQ(rig.view.ListOf("Parity").Text(), "None");
  EXPECT_TRUE(rig.window->AllowMonitor);
  EXPECT_EQ(rig.window->RequestKind, 0);
  EXPECT_EQ(StateOf(rig.view), kClosed);
  EXPECT_EQ(rig.view.TimerOf("timerPCComm").Interval(), 50);
  EXPECT_FALSE(rig.view.TimerOf("Timer1").Enabled());
  EXPECT_EQ(rig.view.TimerOf("Timer1").Interval(), 300);
  // Loading lists the ports without opening any of them.
  for (int n : {3, 12}) EXPECT_FALSE(rig.serial.Find(n)->open);

  rig.serial.ClearCalls();
  rig.view.Click("cmdOpenPort");  // no port chosen: nothing happens
  EXPECT_EQ(rig.serial.CountCalls("open"), 0);
  EXPECT_TRUE(rig.view.settings.values.empty());
}

TEST(WindowPort, OpensTheChosenPortAtTheChosenRateOneStopBitNoParity) {
  WindowRig rig;
  rig.LoadWith({3, 12});
  rig.OpenPort(12, "9600");
  const auto& port = *rig.serial.Find(12);
  EXPECT_TRUE(port.open);
  EXPECT_EQ(port.baud, 9600);
  EXPECT_EQ(port.mode, 3);  // 8 data bits, no parity, one stop bit
  EXPECT_TRUE(rig.window->oComm()->PortOpen());
  EXPECT_EQ(StateOf(rig.view), kOpened);
  EXPECT_TRUE(rig.view.messages.shown.empty());

  rig.view.Click("cmdClosePort");
  EXPECT_FALSE(port.open);
  EXPECT_EQ(StateOf(rig.view), kClosed);
}

TEST(WindowPort, FailedOpenTellsWhyKeepsThePortClosedAndStillStoresTheChoice) {
  struct Case {
    const char* what;
    OpenFailure failure;
    const char* hint;
  };
  const std::vector<Case> cases = {
      {"permission", OpenFailure::PermissionDenied, "dialout"},
      {"busy", OpenFailure::Busy, "占用"},
      {"gone", OpenFailure::NotFound, "不存在"},
      {"kernel's RS-485 mode refused", OpenFailure::Rs485Refused, "不接受内核的 RS-485 模式"},
      {"RS-485 setting unreadable", OpenFailure::Rs485SettingInvalid, "设置 Ports/RS485 无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowRig rig;
    rig.LoadWith({3});
    // Port 3 was listed at load; from here it fails on open with the case's failure.
    auto& port = rig.serial.AddPort(3);
    port.present = false;
    port.failure = c.failure;
    rig.OpenPort(3, "4800");
    EXPECT_FALSE(rig.window->oComm()->PortOpen());
    EXPECT_EQ(StateOf(rig.view), kFailed);
    // The choice is stored even though the open failed: port number "3" and "2", the list position
    // of 4800.
    EXPECT_EQ(rig.view.settings.values["Config/ComPort"], "3");
    EXPECT_EQ(rig.view.settings.values["Config/Baudrate"], "2");
    ASSERT_EQ(rig.view.messages.shown.size(), 1u);
    const ShownMessage& box = rig.view.messages.shown[0];
    EXPECT_NE(box.text.find("无法打开串口 COM3"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(c.hint), std::string::npos) << box.text;
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    // Open failures carry an empty title, unlike the "警告" title of the load warnings.
    EXPECT_EQ(box.title, "");

    // The port can be chosen again and opened once it is back.
    port.present = true;
    // Once the port is back, a second click opens it without reloading the window, and the panel
    // returns to the opened state.
    rig.view.Click("cmdOpenPort");
    EXPECT_TRUE(rig.window->oComm()->PortOpen());
    EXPECT_EQ(StateOf(rig.view), kOpened);
  }
}

TEST(WindowPort, AdapterPulledOutWhileOpenClosesThePortAndSaysSoOnce) {
  WindowRig rig;
  rig.LoadWith({3});
  rig.OpenPort(3);
  ASSERT_TRUE(rig.window->oComm()->PortOpen());
  rig.serial.AddPort(3).lost = true;
  // 60 is past one timerPCComm interval of 50, so one poll runs and finds the port lost.
  rig.clock.Advance(60);  // the next poll notices
  EXPECT_FALSE(rig.window->oComm()->PortOpen());
  EXPECT_EQ(StateOf(rig.view), kClosed);
  ASSERT_EQ(rig.view.messages.shown.size(), 1u);
  const ShownMessage& box = rig.view.messages.shown[0];
  EXPECT_NE(box.text.find("COM3"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("已断开"), std::string::npos) << box.text;
  EXPECT_EQ(box.icon, MessageIcon::Warning);
  rig.clock.Advance(500);
  // Further polls over 500 more must add no second box.
  EXPECT_EQ(rig.view.messages.shown.size(), 1u) << "told once, not at every poll";
}

TEST(WindowPort, OpenWithNoBaudRateShownAsksForOneAndOpensNothing) {
  WindowRig rig;
  rig.LoadWith({3});
  rig.Choose("ComboPort", "COM3");
  // Selecting -1 leaves no rate chosen; the click is then refused with a prompt, and nothing is
  // opened or stored.
  rig.view.ListOf("Combt").SetSelected(-1);
  rig.serial.ClearCalls();
  rig.view.Click("cmdOpenPort");
  EXPECT_EQ(rig.serial.CountCalls("open"), 0);
  EXPECT_TRUE(rig.view.settings.values.empty());
  EXPECT_EQ(StateOf(rig.view), kClosed);
  ASSERT_EQ(rig.view.messages.shown.size(), 1u);
  EXPECT_EQ(rig.view.messages.shown[0].text, "请先选择波特率");
}

TEST(WindowSettings, PortNumberAndRatePositionComeBackAtTheNextStart) {
  FakeSettings kept;
  {
    WindowRig first;
    first.LoadWith({3, 12});
    first.OpenPort(12, "9600");
    // The port is stored by its number, and the rate by its list position ("3" for 9600).
    EXPECT_EQ(first.view.settings.values["Config/ComPort"], "12");
    EXPECT_EQ(first.view.settings.values["Config/Baudrate"], "3");
    first.view.Click("cmdClosePort");
    first.window->Unload();
    kept = first.view.settings;
  }
  {
    WindowRig next;  // the same port
    next.view.settings = kept;
    next.LoadWith({3, 12});
    EXPECT_EQ(next.view.ListOf("ComboPort").Text(), "COM12");
    EXPECT_EQ(next.view.ListOf("Combt").Text(), "9600");
  }
  {
    // With only port 12 listed, it sits at position 0, yet the stored number still picks COM12.
    WindowRig fewer;  // port 3 has gone: the number still names port 12
    fewer.view.settings = kept;
    fewer.LoadWith({12});
    EXPECT_EQ(fewer.view.ListOf("ComboPort").Text(), "COM12");
  }
  {
    WindowRig gone;  // port 12 has gone: no entry is chosen for it
    gone.view.settings = kept;
    gone.LoadWith({3});
    EXPECT_EQ(gone.view.ListOf("ComboPort").Selected(), -1);
  }
}

TEST(WindowSettings, StoredValuesThatNameNoEntryAreIgnored) {
  struct Case {
    const char* com_port;
    const char* baudrate;
  };
  // Non-numbers, empty strings, fractions, numbers that match no entry, negatives, and an
  // overflowing rate must all leave no port chosen, the default rate and no message.
  const std::vector<Case> cases = {
      {"abc", "x"}, {"", ""}, {"3.0", "2.5"}, {"99", "6"}, {"-1", "-1"}, {"0", "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.com_port) + " / " + c.baudrate);
    WindowRig rig;
    rig.view.settings.values["Config/ComPort"] = c.com_port;
    rig.view.settings.values["Config/Baudrate"] = c.baudrate;
    rig.LoadWith({3, 12});
    EXPECT_EQ(rig.view.ListOf("ComboPort").Selected(), -1);
    EXPECT_EQ(rig.view.ListOf("Combt").Text(), "1200");
    EXPECT_TRUE(rig.view.messages.shown.empty());
  }
}

TEST(WindowUnload, ClosesTheOpenPortAndReleasesBothObjects) {
  WindowRig rig;
  rig.LoadWith({3});
  rig.OpenPort(3);
  ASSERT_TRUE(rig.serial.Find(3)->open);
  rig.window->Unload();
  EXPECT_FALSE(rig.serial.Find(3)->open);
  // After Unload both objects are released and their accessors return null.
  EXPECT_EQ(rig.window->oComm(), nullptr);
  EXPECT_EQ(rig.window->oAC(), nullptr);
  // The clock runs far past both timer intervals; any timer still firing would reach the released
  // objects.
  rig.clock.Advance(1000);  // no timer reaches a released object
}

}  // namespace
}  // namespace tqm::fakes
