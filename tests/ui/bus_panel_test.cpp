// The bus window's logic on the main window's lent port: a scripted bus of simulated
// modules behind a scripted serial layer, the window on virtual time, and the scan on its
// own thread with real waits. The test drives the user-interface side by advancing virtual
// time until what it waits for holds (with a bound), never by sleeping.

#include "ui/bus_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/frames.h"
#include "scripted_bus.h"
#include "ui/bus_texts.h"
#include "ui/messages.h"
#include "window_rig.h"

namespace tqm::fakes {
namespace {

class BusPanelTest : public BusRig {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BusRig::SetUp());
    panel = std::make_unique<BusPanel>(*window, *session);
  }
  void TearDown() override {
    panel.reset();
    BusRig::TearDown();
  }
  bool Scan(const char* first, const char* last) {
    if (auto refusal = panel->StartScan(first, last)) {
      ADD_FAILURE() << *refusal;
      return false;
    }
    return Run([&] { return !panel->Working(); });
  }
  std::vector<uint8_t> Listed() const {
    std::vector<uint8_t> stations;
    for (const BusModule& m : panel->Modules()) stations.push_back(m.station);
    return stations;
  }

  std::unique_ptr<BusPanel> panel;
};

// The doubled station is listed with its note and no values, and it is no module: the closing
// line and the progress count the modules apart from it, and the closing line names it.
TEST_F(BusPanelTest, AScanListsTheBusAndMarksTheDoubledStation) {
  bus.Add(3, 215);
  bus.Add(7, 240);
  bus.Add(12);
  bus.Add(12);
  ASSERT_TRUE(Scan("1", "15")) << panel->Notice();
  EXPECT_EQ(Listed(), (std::vector<uint8_t>{3, 7, 12}));
  const std::string& notice = panel->Notice();
  EXPECT_EQ(notice.find("扫描完成：找到 2 个模块，用时 "), 0u) << notice;
  const std::string named = " 秒；站地址 12：应答冲突，可能有两个模块使用同一站地址。";
  EXPECT_EQ(notice.rfind(named), notice.size() - named.size()) << notice;
  EXPECT_EQ(panel->ProgressText(),
            "已扫描 15/15 个地址，找到 2 个模块，另有 1 个站地址应答冲突或损坏，预计还需 0 秒");
  const std::vector<std::string> three = panel->RowCells(panel->Modules()[0]);
  ASSERT_EQ(three.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(three.begin(), three.begin() + 4),
            (std::vector<std::string>{"3", "PT100", "21.5 °C", "27.5 °C"}));
  EXPECT_FALSE(three[4].empty()) << "the ID";
  EXPECT_EQ(three[5], "");
  const std::vector<std::string> doubled = panel->RowCells(panel->Modules()[2]);
  EXPECT_EQ(doubled[0], "12");
  EXPECT_EQ(doubled[5], std::string(kBusDoubledNote));
  EXPECT_EQ(panel->Progress().done, 15u);
  EXPECT_FALSE(window->PortLent()) << "the port is the window's again";
  EXPECT_TRUE(view.TimerOf("timerPCComm").Enabled());

  const std::string csv = panel->CsvText();
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "station,sensor_type,temperature,temperature_unit,module_temperature,"
            "module_temperature_unit,id,note");
  EXPECT_NE(csv.find("\r\n3,pt100,21.5,°C,27.5,°C,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n12,,,,,,,collision: probably two modules at this address\r\n"),
            std::string::npos)
      << csv;
}

// The progress and the closing line without anything but modules; a cancel counts the same
// way.
TEST_F(BusPanelTest, TheCountsOfABusOfModulesOnlyAndOfACancelledScan) {
  bus.Add(3);
  ASSERT_TRUE(Scan("1", "4"));
  EXPECT_EQ(panel->ProgressText(), "已扫描 4/4 个地址，找到 1 个模块，预计还需 0 秒");
  const std::string& done = panel->Notice();
  EXPECT_EQ(done.find("扫描完成：找到 1 个模块，用时 "), 0u) << done;
  EXPECT_EQ(done.rfind(" 秒。"), done.size() - std::string(" 秒。").size()) << done;

  bus.Add(5);
  bus.Add(5);
  ASSERT_FALSE(panel->StartScan("1", "247"));
  ASSERT_TRUE(Run([&] { return panel->Progress().done >= 6u; }));
  panel->Cancel();
  ASSERT_TRUE(Run([&] { return !panel->Working(); }));
  EXPECT_EQ(panel->Notice().find("扫描已取消（已扫描到站地址 "), 0u) << panel->Notice();
  const std::string named = "），找到 1 个模块；站地址 5：应答冲突，可能有两个模块使用同一站地址。";
  EXPECT_NE(panel->Notice().find(named), std::string::npos) << panel->Notice();
}

// The CSV keeps the table's decimals: a whole or negative temperature keeps its tenth, as the
// table shows it, with '.' whatever the window's decimal separator.
TEST_F(BusPanelTest, TheCsvWritesValuesWithTheTablesDecimals) {
  bus.Add(3, -100);
  bus.Add(4, 240);
  bus.Add(5, -5);
  ASSERT_TRUE(Scan("3", "5"));
  ASSERT_EQ(Listed(), (std::vector<uint8_t>{3, 4, 5}));
  EXPECT_EQ(panel->RowCells(panel->Modules()[0])[2], "-10.0 °C");
  const std::string csv = panel->CsvText();
  for (const char* row : {"\r\n3,pt100,-10.0,°C,", "\r\n4,pt100,24.0,°C,", "\r\n5,pt100,-0.5,°C,"}) {
    EXPECT_NE(csv.find(row), std::string::npos) << row << " in\n" << csv;
  }
}

TEST_F(BusPanelTest, APickedRowIsTheStationEveryButtonAddresses) {
  bus.Add(3, 215);
  bus.Add(7, 240);
  ASSERT_TRUE(Scan("1", "10"));
  panel->Pick(7);
  EXPECT_EQ(Text("Slaveaddr"), "7");
  view.Box("TC").SetText("old");
  ASSERT_TRUE(view.Click("Command8"));
  EXPECT_EQ(serial.AllWritten().back(), ReadRequest(7, RegisterOf("temperature")));
  ASSERT_TRUE(clock.AdvanceUntil([&] { return Text("TC") == "24"; }, 2000)) << Text("TC");
}

TEST_F(BusPanelTest, WhileTheScanRunsTheWindowsClicksAreRefusedAndNothingOverlaps) {
  bus.Add(200);
  ASSERT_FALSE(panel->StartScan("1", "247"));
  ASSERT_TRUE(Run([&] { return panel->Progress().done >= 2u; }));
  EXPECT_TRUE(window->PortLent());
  const std::size_t written = serial.AllWritten().size();
  view.messages.shown.clear();
  ASSERT_TRUE(view.Click("Command8"));
  ASSERT_EQ(view.messages.shown.size(), 1u);
  EXPECT_EQ(view.messages.shown[0].text, std::string(kPortLentText));
  EXPECT_EQ(serial.AllWritten().size(), written) << "nothing went out beside the scan";
  // A second piece of work waits for the first.
  EXPECT_EQ(session->Start([](BusSession::Work&) {}, {}), std::string(kPortLentText));

  // Cancelled, the scan ends after the exchange on the line.
  const int at_cancel = bus.requests;
  panel->Cancel();
  ASSERT_TRUE(Run([&] { return !panel->Working(); }));
  EXPECT_LE(bus.requests - at_cancel, 1);
  EXPECT_NE(panel->Notice().find("扫描已取消"), std::string::npos) << panel->Notice();
  EXPECT_FALSE(window->PortLent());
  const std::size_t after_scan = serial.AllWritten().size();
  EXPECT_EQ(after_scan, written + static_cast<std::size_t>(bus.requests - at_cancel));
  ASSERT_TRUE(view.Click("Command8"));
  EXPECT_EQ(serial.AllWritten().size(), after_scan + 1) << "the window's click goes out again";
}

TEST_F(BusPanelTest, ClosingThePortEndsTheScanWithTheReason) {
  ASSERT_FALSE(panel->StartScan("1", "247"));
  ASSERT_TRUE(Run([&] { return panel->Progress().done >= 1u; }));
  view.Click("cmdClosePort");
  EXPECT_FALSE(panel->Working());
  EXPECT_FALSE(window->PortLent());
  EXPECT_NE(panel->Notice().find("扫描中断"), std::string::npos) << panel->Notice();
  // The window goes on as before.
  OpenPort(kPort);
  EXPECT_TRUE(window->oComm()->PortOpen());
  EXPECT_FALSE(panel->StartScan("1", "2"));
  ASSERT_TRUE(Run([&] { return !panel->Working(); }));
}

TEST_F(BusPanelTest, ARefreshReadsTheListedModulesAgain) {
  bus.Add(3);
  bus.Add(7);
  ASSERT_TRUE(Scan("1", "8"));
  bus.Remove(7);
  ASSERT_FALSE(panel->Refresh());
  ASSERT_TRUE(Run([&] { return !panel->Working(); }));
  ASSERT_EQ(Listed(), (std::vector<uint8_t>{3, 7}));
  EXPECT_EQ(panel->RowCells(panel->Modules()[0])[2], "23.5 °C");
  EXPECT_EQ(panel->RowCells(panel->Modules()[1])[2], "无应答");
  EXPECT_EQ(panel->Notice(), "已重新读取。");
}

TEST_F(BusPanelTest, ARangeOutsideTheStationsIsRefusedAndNothingIsSent) {
  const std::size_t written = serial.AllWritten().size();
  for (const auto& [first, last] : std::vector<std::pair<const char*, const char*>>{
           {"0", "10"}, {"1", "248"}, {"10", "5"}, {"a", "5"}, {"", "5"}}) {
    SCOPED_TRACE(std::string(first) + ".." + last);
    const auto refusal = panel->StartScan(first, last);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, std::string(kBusRangeText));
  }
  EXPECT_FALSE(window->PortLent());
  EXPECT_EQ(serial.AllWritten().size(), written);
  EXPECT_TRUE(panel->Refresh().has_value()) << "nothing listed yet";
}

// The window lends its port only between its own exchanges.
TEST_F(BusPanelTest, TheWindowLendsItsPortOnlyWhenNoReplyIsAwaited) {
  bus.Add(1);
  view.Box("Slaveaddr").SetText("1");
  ASSERT_TRUE(view.Click("Command8"));
  const auto refused = window->LendPort();
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("等待应答"), std::string::npos) << *refused;
  clock.Advance(1000);
  EXPECT_EQ(Text("TC"), "23.5");
  ASSERT_FALSE(window->LendPort().has_value());
  EXPECT_TRUE(window->LendPort().has_value()) << "lent once only";
  EXPECT_FALSE(view.TimerOf("timerPCComm").Enabled());
  window->ReturnPort();
  EXPECT_TRUE(view.TimerOf("timerPCComm").Enabled());
  view.Click("cmdClosePort");
  EXPECT_EQ(*window->LendPort(), std::string(kPortNotOpenText));
}

}  // namespace
}  // namespace tqm::fakes
