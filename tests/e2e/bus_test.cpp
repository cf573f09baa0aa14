// The window on a bus of simulated modules, end to end: tqm26-sim in its own process with
// several modules and the habits of real hardware, the real windows offscreen.
//
// Label bus: the window's own exchange through a stray byte in front of each reply and
// through a USB adapter's latency, and the kernel's RS-485 mode refused by a
// pseudo-terminal. Label gui: the bus window's scan, the pick of a module, profiles and
// the calibration assistant.
//
// Cases that need a simulator option it does not know yet are skipped, saying which.

#include <algorithm>
#include <iostream>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <nlohmann/json.hpp>

#include "e2e_rig.h"
#include "qt/bus_window.h"
#include "qt/calibration_window.h"
#include "qt/profile_window.h"
#include "ui/bus_texts.h"
#include "ui/messages.h"

namespace tqm::e2e {
namespace {

// Whether the simulator takes `option` (its help names every option it takes).
bool SimKnows(const QString& option) {
  QProcess help;
  help.start(QStringLiteral(TQM_SIM_EXE), {QStringLiteral("--help")});
  if (!help.waitForFinished(kBoundMs)) return false;
  return QString::fromLocal8Bit(help.readAllStandardOutput() + help.readAllStandardError())
      .contains(option);
}

#define SKIP_WITHOUT(option)                          \
  if (!SimKnows(QStringLiteral(option))) {            \
    GTEST_SKIP() << "tqm26-sim does not know " option \
                    " yet (the simulated bus lands "  \
                    "with the issue of the bus)";     \
  }

using WindowOnABus = E2eTest;

// A stray byte in front of every reply, as a line without bias gives it when the module's
// driver switches on: the window still reads, and shows the stray byte as such.
TEST_F(WindowOnABus, TheWindowReadsThroughAStrayByteInFrontOfEachReply) {
  SKIP_WITHOUT("--stray");
  ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--temp", "235", "--stray", "00"}));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  QLineEdit& tc = Edit("TC");
  tc.setText(QStringLiteral("old"));
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty(); })) << Context();
  EXPECT_EQ(tc.text(), QStringLiteral("23.5")) << Context();
  EXPECT_EQ(FramesAfter(QStringLiteral("接收(杂散字节): ")), QStringList{QStringLiteral("00")})
      << Context();
  EXPECT_EQ(Received(), QStringList{Framed("01 03 02 00 EB")}) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

// A USB adapter holds the reply's bytes for its latency timer: the window's own exchange,
// which ends a reply at 100 ms of silence, reads as before.
TEST_F(WindowOnABus, TheWindowReadsThroughAUsbAdaptersLatency) {
  SKIP_WITHOUT("--usb-latency");
  ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--temp", "235", "--usb-latency", "16"}));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
  for (const char* button : {"Command8", "Command20"}) {
    SCOPED_TRACE(button);
    Edit("TC").setText(QStringLiteral("old"));
    Edit("fhGPRSaddr").setText(QStringLiteral("old"));
    ASSERT_NO_FATAL_FAILURE(Click(button));
    ASSERT_TRUE(WaitFor([&] {
      return Edit("TC").text() == QStringLiteral("23.5") ||
             Edit("fhGPRSaddr").text() == QStringLiteral("1");
    })) << Context();
  }
  EXPECT_EQ(Received().size(), 2) << Context();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

// The setting Ports/RS485 on a pseudo-terminal (as on a USB adapter): the open is refused
// with the reason and what to do, in one box, and nothing reaches the line.
TEST_F(WindowOnABus, TheKernelsRs485ModeOnAPseudoTerminalIsRefusedWithTheReason) {
  ASSERT_NO_FATAL_FAILURE(Start({"--steady"}));
  layer_->SetRs485Setting("on");
  Choose("ComboPort", PortEntry());
  Choose("Combt", QStringLiteral("9600"));
  ASSERT_NO_FATAL_FAILURE(Click("cmdOpenPort"));
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen());
  ASSERT_EQ(messages_.shown.size(), 1u) << Messages();
  const std::string& box = messages_.shown[0];
  EXPECT_NE(box.find("串口不接受内核的 RS-485 模式"), std::string::npos) << box;
  EXPECT_NE(box.find("的驱动没有 RS-485 模式"), std::string::npos) << box;
  EXPECT_NE(box.find("或去掉 Ports/RS485"), std::string::npos) << box;
  EXPECT_EQ(Sent().size(), 0) << Context();
  EXPECT_TRUE(Widget<QPushButton>("cmdOpenPort").isEnabled()) << "the port can be opened again";
}

// ---- The bus window (label gui) ----

class BusWindowTest : public E2eTest {
 protected:
  // The bus on the simulator, the port open at 9600 and the bus window opened with Ctrl+B.
  void OpenBus(const QStringList& sim_args) {
    ASSERT_NO_FATAL_FAILURE(Start(sim_args));
    ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::ControlModifier);
    bus_ = window_->Bus();
    ASSERT_NE(bus_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bus_, kBoundMs));
  }
  void ClickBus(const char* name) {
    auto* button = bus_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Scans first..last, again (at most three scans in all) while a station of `served` is
  // missing from the table. A probe waits only until a reply's first byte could have come
  // (about 20 ms at 9600), which a loaded machine (the simulator built with sanitizers,
  // other tests beside it) can overrun: a module missed then is the machine's doing, and a
  // scan that misses one every time still fails the test.
  void Scan(int first, int last, const QList<int>& served) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      bus_->First().setValue(first);
      bus_->Last().setValue(last);
      ASSERT_NO_FATAL_FAILURE(ClickBus("busScan"));
      ASSERT_TRUE(WaitFor([&] { return !bus_->Panel().Working(); }, 60000)) << Context();
      const bool all = std::all_of(served.begin(), served.end(),
                                   [&](int station) { return RowOf(station) >= 0; });
      if (all) return;
      std::cerr << "scan " << attempt << " missed a module; listed: "
                << Column(1).join(QLatin1Char(' ')).toStdString() << "; "
                << Notice().toStdString() << "\n";
    }
  }
  QStringList Column(int column) {
    QStringList cells;
    QTableWidget& table = bus_->Table();
    for (int row = 0; row < table.rowCount(); ++row) cells << table.item(row, column)->text();
    return cells;
  }
  int RowOf(int station) { return static_cast<int>(Column(1).indexOf(QString::number(station))); }
  QString Notice() { return bus_->findChild<QLabel*>(QStringLiteral("busNotice"))->text(); }
  // The bus window the active one: the focus moves within an active window only, as on a desk.
  void Activate() {
    bus_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bus_, kBoundMs));
  }
  // A click on a button of the bus window, which takes the focus as a click does.
  void Press(const char* name) {
    auto* button = bus_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_NO_FATAL_FAILURE(ClickBus(name));
  }

  qt::BusWindow* bus_ = nullptr;
};

TEST_F(BusWindowTest, TheScanListsExactlyTheModulesServedAndMarksTheDoubledStation) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "3,7,12,12", "--seed", "5", "--steady"}));
  ASSERT_NO_FATAL_FAILURE(Scan(1, 247, {3, 7, 12}));
  EXPECT_EQ(Column(1), (QStringList{"3", "7", "12"})) << Context();
  const QString doubled =
      QString::fromUtf8(kBusDoubledNote.data(), static_cast<qsizetype>(kBusDoubledNote.size()));
  // A module the machine's load makes slower than the probe's wait (a reply's first byte may
  // be due 20 ms after the request) is still found, with a note that it answered late; the
  // doubled station is named whatever the load.
  const QString late =
      QString::fromUtf8(kBusLateNote.data(), static_cast<qsizetype>(kBusLateNote.size()));
  const QStringList notes = Column(6);
  ASSERT_EQ(notes.size(), 3) << Context();
  EXPECT_EQ(notes[2], doubled) << Context();
  for (int row : {0, 1}) {
    EXPECT_TRUE(notes[row].isEmpty() || notes[row] == late) << Context();
  }
  for (int row : {0, 1}) {
    EXPECT_TRUE(bus_->Table().item(row, 3)->text().endsWith(QStringLiteral(" °C")))
        << bus_->Table().item(row, 3)->text().toStdString();
  }
  // The doubled station is no module: counted apart and named.
  EXPECT_TRUE(Notice().startsWith(QStringLiteral("扫描完成：找到 2 个模块，用时 ")))
      << Notice().toStdString();
  EXPECT_TRUE(Notice().endsWith(
      QStringLiteral(" 秒；站地址 12：应答冲突，可能有两个模块使用同一站地址。")))
      << Notice().toStdString();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();

  // The table as CSV: a header and a row per module, the doubled one noted; values with
  // the table's tenth, units apart.
  const QString csv = dir_.filePath(QStringLiteral("bus.csv"));
  bus_->SetPathChooser([&] { return csv; });
  ASSERT_NO_FATAL_FAILURE(ClickBus("busSaveCsv"));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Notice().toStdString();
  const QStringList rows =
      QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], QStringLiteral("station,sensor_type,temperature,temperature_unit,"
                                    "module_temperature,module_temperature_unit,id,note"));
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("3,pt100,23.5,°C,"))) << rows[1].toStdString();
  EXPECT_EQ(rows[3], QStringLiteral("12,,,,,,,collision: probably two modules at this address"));
}

// Modules slower than the scan's probe (45 ms of turnaround: the reply begins some 53 ms
// after the request goes out, the probe waits 20 ms at 9600) are listed with their values and a
// note that they answer late, and the stations whose probes heard their replies are not
// listed. The window's exchange times a request from when its worker hands it over, so on a
// loaded machine a reply may still come within a probe's time: then it has no note.
TEST_F(BusWindowTest, ModulesSlowerThanTheProbeAreListedWithANote) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(
      OpenBus({"--stations", "3,7", "--seed", "5", "--steady", "--turnaround", "45"}));
  ASSERT_NO_FATAL_FAILURE(Scan(1, 10, {3, 7}));
  ASSERT_EQ(Column(1), (QStringList{"3", "7"})) << Context();
  const QString late =
      QString::fromUtf8(kBusLateNote.data(), static_cast<qsizetype>(kBusLateNote.size()));
  const QStringList notes = Column(6);
  EXPECT_TRUE(notes.contains(late)) << Context();
  EXPECT_EQ(notes.count(late) + notes.count(QString()), 2) << Context();
  for (const QString& temperature : Column(3)) {
    EXPECT_TRUE(temperature.endsWith(QStringLiteral(" °C"))) << temperature.toStdString();
  }
  EXPECT_TRUE(Notice().contains(QStringLiteral("扫描完成：找到 2 个模块"))) << Notice().toStdString();
}

TEST_F(BusWindowTest, ACancelStopsTheScanWithinOneExchange) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "200", "--seed", "5"}));
  bus_->First().setValue(1);
  bus_->Last().setValue(247);
  ASSERT_NO_FATAL_FAILURE(ClickBus("busScan"));
  ASSERT_TRUE(WaitFor([&] { return bus_->Panel().Progress().done >= 5u; })) << Context();
  // While it runs, the main window's own clicks are refused: nothing overlaps on the line.
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], std::string(kPortLentText));
  const std::size_t at_cancel = bus_->Panel().Progress().done;
  ASSERT_NO_FATAL_FAILURE(ClickBus("busCancel"));
  ASSERT_TRUE(WaitFor([&] { return !bus_->Panel().Working(); })) << Context();
  EXPECT_LE(bus_->Panel().Progress().done, at_cancel + 1);
  EXPECT_TRUE(Notice().contains(QStringLiteral("扫描已取消"))) << Notice().toStdString();
  EXPECT_EQ(Sent().size(), 0) << "the window sent nothing beside the scan";
}

// Only the user's pick of a row (a click, or Enter on it) sets the main window's station
// address. The current row also moves by itself: when a button that has the focus is
// disabled (Refresh as its work starts, Cancel as the scan ends) the focus goes on to the
// table, which makes its first row current the first time it gets the focus; the station
// address must stay as it was. Each case on a table that has had no current row yet.
TEST_F(BusWindowTest, ARefreshLeavesTheStationAddressAsItWas) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "3,7", "--seed", "5", "--steady"}));
  ASSERT_NO_FATAL_FAILURE(Scan(1, 10, {3, 7}));
  ASSERT_NO_FATAL_FAILURE(Activate());
  ASSERT_NO_FATAL_FAILURE(Press("busRefresh"));
  ASSERT_TRUE(WaitFor([&] { return !bus_->Panel().Working(); })) << Context();
  EXPECT_TRUE(bus_->Table().hasFocus()) << "the focus left the disabled Refresh for the table";
  EXPECT_GE(bus_->Table().currentRow(), 0) << "the table made a row current by itself";
  EXPECT_EQ(Edit("Slaveaddr").text(), QStringLiteral("1")) << "a refresh picked a row";
}

TEST_F(BusWindowTest, ACancelledScanLeavesTheStationAddressAsItWas) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "3,7", "--seed", "5", "--steady"}));
  ASSERT_NO_FATAL_FAILURE(Activate());
  bus_->First().setValue(1);
  bus_->Last().setValue(247);
  ASSERT_NO_FATAL_FAILURE(Press("busScan"));
  ASSERT_TRUE(WaitFor([&] { return bus_->Panel().Progress().done >= 10u; })) << Context();
  ASSERT_NO_FATAL_FAILURE(Press("busCancel"));
  ASSERT_TRUE(WaitFor([&] { return !bus_->Panel().Working(); })) << Context();
  EXPECT_TRUE(Notice().contains(QStringLiteral("扫描已取消"))) << Notice().toStdString();
  ASSERT_GE(RowOf(3), 0) << Context();
  EXPECT_TRUE(bus_->Table().hasFocus()) << "the focus left the disabled Cancel for the table";
  EXPECT_GE(bus_->Table().currentRow(), 0) << "the table made a row current by itself";
  EXPECT_EQ(Edit("Slaveaddr").text(), QStringLiteral("1")) << "a cancel picked a row";
}

// A click on a row picks it; moving the current row does not, Enter on it does; and the main
// window's read then goes to the module picked.
TEST_F(BusWindowTest, AClickOrEnterOnARowPicksItAndTheMainWindowsReadGoesThere) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "3,7", "--seed", "5", "--steady"}));
  ASSERT_NO_FATAL_FAILURE(Scan(1, 10, {3, 7}));
  ASSERT_NO_FATAL_FAILURE(Activate());
  QTableWidget& table = bus_->Table();
  const int three = RowOf(3);
  ASSERT_GE(three, 0) << Context();
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.visualItemRect(table.item(three, 2)).center());
  EXPECT_EQ(Edit("Slaveaddr").text(), QStringLiteral("3"));
  const int row = RowOf(7);
  ASSERT_GE(row, 0) << Context();
  const QString listed = table.item(row, 3)->text();
  table.setFocus();
  table.setCurrentCell(row, 1);
  EXPECT_EQ(Edit("Slaveaddr").text(), QStringLiteral("3")) << "the current row alone picks nothing";
  QTest::keyClick(&table, Qt::Key_Return);
  EXPECT_EQ(Edit("Slaveaddr").text(), QStringLiteral("7"));
  QLineEdit& tc = Edit("TC");
  tc.setText(QStringLiteral("old"));
  ASSERT_NO_FATAL_FAILURE(Click("Command8"));
  ASSERT_TRUE(WaitFor([&] { return !tc.text().isEmpty() && tc.text() != QStringLiteral("old"); }))
      << Context();
  EXPECT_EQ(Sent().last(), Framed("07 03 00 00 00 01")) << Context();
  // The window shows whole degrees without ".0"; the table always with its tenth.
  EXPECT_DOUBLE_EQ(tc.text().toDouble(), listed.chopped(3).toDouble()) << Context();
}

// A profile read from one module and applied to two others leaves them equal on every
// writable parameter; each keeps its station address.
TEST_F(BusWindowTest, AProfileSavedFromOneModuleAndAppliedToTwoOthersLeavesThemEqual) {
  SKIP_WITHOUT("--stations");
  ASSERT_NO_FATAL_FAILURE(OpenBus({"--stations", "3,7,12", "--seed", "5"}));
  ASSERT_NO_FATAL_FAILURE(Scan(1, 15, {3, 7, 12}));
  qt::ProfileWindow& profiles = window_->Profiles();
  auto save = [&](int station) {
    Edit("Slaveaddr").setText(QString::number(station));
    const QString path = dir_.filePath(QStringLiteral("station%1.json").arg(station));
    EXPECT_TRUE(profiles.SaveProfileTo(path));
    EXPECT_TRUE(WaitFor([&] { return !profiles.Work().Working(); })) << Context();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << profiles.ReportText().toStdString();
    auto doc = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    EXPECT_FALSE(doc.is_discarded());
    return doc;
  };
  const auto three = save(3);
  const QString source = dir_.filePath(QStringLiteral("station3.json"));

  for (int station : {7, 12}) {
    auto* tick = bus_->Table().item(RowOf(station), 0);
    ASSERT_NE(tick, nullptr) << "station " << station << " not listed: "
                             << Column(1).join(QLatin1Char(' ')).toStdString();
    tick->setCheckState(Qt::Checked);
  }
  profiles.SetPathChooser([&](qt::ProfileWindow::FileKind) { return source; });
  ASSERT_NO_FATAL_FAILURE(ClickBus("busApplyProfile"));
  ASSERT_TRUE(WaitFor([&] { return !profiles.Work().Working(); })) << Context();
  const QString report = profiles.ReportText();
  EXPECT_TRUE(report.contains(QStringLiteral("站 7："))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("站 12："))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("完成：2 个模块"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("失败 0 项"))) << report.toStdString();

  const auto seven = save(7);
  const auto twelve = save(12);
  for (const Parameter& param : Parameters()) {
    if (!param.writable || !param.readable) continue;
    const std::string id(param.id);
    SCOPED_TRACE(id);
    if (id == "address-baud") {
      EXPECT_EQ(seven["parameters"][id], "7,9600");
      EXPECT_EQ(twelve["parameters"][id], "12,9600");
      continue;
    }
    EXPECT_EQ(seven["parameters"][id], three["parameters"][id]);
    EXPECT_EQ(twelve["parameters"][id], three["parameters"][id]);
  }
}

// A module reading 25.0 °C where the reference says 23.5 °C: after the assistant it reads
// the reference within a tenth, and the calibration is in the log.
TEST_F(BusWindowTest, TheCalibrationAssistantBringsAnOffsetModuleToTheReference) {
  ASSERT_NO_FATAL_FAILURE(Start({"--steady", "--temp", "250"}));
  ASSERT_NO_FATAL_FAILURE(OpenAt("9600", QStringLiteral("1")));
  window_->CalibrationAction().trigger();
  qt::CalibrationWindow* assistant = window_->Calibration();
  ASSERT_NE(assistant, nullptr);
  const QString log = dir_.filePath(QStringLiteral("calibration.csv"));
  ASSERT_TRUE(assistant->UseLog(log));
  auto click = [&](const char* name) {
    auto* button = assistant->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << name << " " << Context();
    QTest::mouseClick(button, Qt::LeftButton);
  };
  auto figure = [&](const char* name) {
    return assistant->Value(QString::fromLatin1(name))->text();
  };
  auto notice = [&] { return assistant->findChild<QLabel*>(QStringLiteral("calNotice"))->text(); };

  // Out of range first: a reference 15 °C away is more than the offset can take.
  assistant->Reference().setText(QStringLiteral("40.0"));
  ASSERT_NO_FATAL_FAILURE(click("calMeasure"));
  ASSERT_TRUE(WaitFor([&] { return !assistant->Run().Working(); })) << Context();
  EXPECT_TRUE(notice().contains(QStringLiteral("超出范围（-12.8～12.7 °C）")))
      << notice().toStdString();
  EXPECT_FALSE(assistant->findChild<QPushButton*>(QStringLiteral("calWrite"))->isEnabled());

  assistant->Reference().setText(QStringLiteral("23.5"));
  ASSERT_NO_FATAL_FAILURE(click("calMeasure"));
  ASSERT_TRUE(WaitFor([&] { return !assistant->Run().Working(); })) << Context();
  EXPECT_EQ(figure("calMean"), QLocale().toString(25.0, 'f', 2) + QStringLiteral(" °C"));
  EXPECT_EQ(figure("calNewOffset"), QLocale().toString(-1.5, 'f', 1) + QStringLiteral(" °C"));
  ASSERT_NO_FATAL_FAILURE(click("calWrite"));
  ASSERT_TRUE(WaitFor([&] { return !assistant->Run().Working(); })) << Context();
  const CalibrationState& state = assistant->Run().State();
  ASSERT_EQ(state.stage, CalibrationStage::Written) << notice().toStdString();
  EXPECT_NEAR(state.after.mean, 235, 1.0) << notice().toStdString();

  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList rows =
      QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(
      rows[0],
      QStringLiteral(
          "time,station,id,reference_C,mean_before_C,mean_after_C,offset_old_C,offset_new_C"));
  EXPECT_TRUE(rows[1].endsWith(QStringLiteral(",1,14972,23.5,25.00,23.50,0.0,-1.5")))
      << rows[1].toStdString();
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

}  // namespace
}  // namespace tqm::e2e
