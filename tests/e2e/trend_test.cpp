// The trend window against the simulated module in its own process: a run fills the chart,
// the counters and the CSV log; the module's faults show as gaps and counts; a click during
// a run is served; pulling the module away ends the run with a message and a whole log.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "e2e_rig.h"
#include "qt/trend_window.h"
#include "ui/trend_run.h"

namespace tqm::e2e {
namespace {

// The helpers find the trend window's widgets by object name. trend_ stays null until OpenTrend
// has succeeded, and every helper below relies on it.
class TrendE2eTest : public E2eTest {
 protected:
  // The module, the port open at 9600 for station 1, and the trend window opened as the
  // user does: Ctrl+T on the main window, at the shortest interval.
  void OpenTrend(const QStringList& sim_args) {
    ASSERT_NO_FATAL_FAILURE(Start(sim_args));
    ASSERT_NO_FATAL_FAILURE(OpenAt("9600"));
    QTest::keyClick(window_.get(), Qt::Key_T, Qt::ControlModifier);
    trend_ = window_->Trend();
    ASSERT_NE(trend_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trend_, kBoundMs));
    // The log goes to trend.csv in the test's private directory without asking the user.
    trend_->SetPathChooser([this](qt::TrendWindow::FileKind) { return CsvPath(); });
    auto* interval = trend_->findChild<QDoubleSpinBox*>(QStringLiteral("trendInterval"));
    ASSERT_NE(interval, nullptr);
    // The interval box counts seconds, so the exchange time at 9600, given in ms, is divided by
    // 1000.
    interval->setValue(ExchangeTimeMs(9600) / 1000.0);
  }

  QString CsvPath() { return dir_.filePath(QStringLiteral("trend.csv")); }
  void ClickTrend(const char* name) {
    auto* button = trend_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  QString Figure(const char* name) { return trend_->Value(QString::fromLatin1(name))->text(); }
  const TrendCounters& Counters() { return trend_->Run().Counters(); }
  QString Notice() { return trend_->findChild<QLabel*>(QStringLiteral("trendNotice"))->text(); }
  QString Alarm() { return trend_->findChild<QLabel*>(QStringLiteral("trendAlarm"))->text(); }

  // Pauses and waits until the read on the line has its row.
  void PauseAndSettle() {
    // A run's reads can end in only four ways. Once the four counts add up to the requests, no
    // read is still on the line and the counters and the CSV stop changing. Example: 8 requests
    // with 7 answers means one read is still out.
    ClickTrend("trendPause");
    ASSERT_TRUE(WaitFor([&] {
      const TrendCounters& c = Counters();
      return c.answers + c.no_answer + c.corrupt + c.exceptions == c.requests;
    })) << Context();
  }
  // These checks use EXPECT because ASSERT cannot be used in a function that returns a value.
  QStringList CsvRows() {
    QFile file(CsvPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << "every row is whole";
    // The text ends with CRLF, so splitting leaves an empty last item, which is dropped. Example:
    // "h\r\nr\r\n" gives "h", "r", "".
    QStringList rows = text.split(QStringLiteral("\r\n"));
    rows.removeLast();
    return rows;
  }

  qt::TrendWindow* trend_ = nullptr;
};

// Date and time with seconds to three decimals and a signed hh:mm offset from UTC.
const QRegularExpression kIsoTime(
    QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));

// --temp 235 is answered as register value 00 EB, that is 235, which is shown as 23.5 °C.
TEST_F(TrendE2eTest, ARunAtAShortIntervalFillsTheChartTheCountersAndTheLog) {
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", "--temp", "235"}));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendLog"));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
  ASSERT_TRUE(WaitFor([&] { return Counters().answers >= 5; })) << Context();
  ASSERT_NO_FATAL_FAILURE(PauseAndSettle());

  // After settling, every request has its answer, one drawn point and one CSV row. With no gaps
  // the chart draws a single run.
  const uint64_t requests = Counters().requests;
  EXPECT_EQ(Counters().answers, requests);
  EXPECT_EQ(Figure("trendRequests"), QString::number(requests));
  EXPECT_EQ(Figure("trendAnswers"), QString::number(requests));
  EXPECT_EQ(Figure("trendNoAnswer"), QStringLiteral("0"));
  // The mean uses the locale's decimal mark and two decimals.
  EXPECT_EQ(Figure("trendMean"), QLocale().toString(23.5, 'f', 2) + QStringLiteral(" °C"));
  EXPECT_EQ(trend_->Chart().DrawnPoints(), static_cast<int>(requests));
  EXPECT_EQ(trend_->Chart().RunCount(), 1) << "one unbroken line";

  // As a click would: the value in TC, each request answered before the next went out.
  EXPECT_EQ(Edit("TC").text(), QStringLiteral("23.5"));
  // The only traffic on the line is the trend reads, so the frames sent match the request count.
  const QStringList sent = Sent();
  EXPECT_EQ(sent.size(), static_cast<int>(requests));
  EXPECT_EQ(Received().size(), sent.size()) << Context();

  const QStringList rows = CsvRows();
  // The header plus one row per request.
  ASSERT_EQ(rows.size(), static_cast<int>(requests) + 1);
  EXPECT_EQ(rows[0], QStringLiteral("time,station,temperature_C,status,reply"));
  for (int i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].toStdString());
    const QStringList cells = rows[i].split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 5);
    EXPECT_TRUE(kIsoTime.match(cells[0]).hasMatch());
    // Station, value, status and the reply frame as Framed builds it from these bytes.
    EXPECT_EQ(cells.mid(1), (QStringList{"1", "23.5", "ok", Framed("01 03 02 00 EB")}));
  }
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

// Maps a simulator fault option to the CSV status it produces and the figure that counts it.
struct FaultCase {
  const char* option;
  const char* status;   // the CSV status
  const char* counter;  // the figure that counts it
  bool alarm;           // a miss: three in a row are said plainly
};

// Failures name the case by its option rather than by raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* os) {
  *os << fault.option;
}

class TrendFaultTest : public TrendE2eTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TrendFaultTest, AFaultShowsAsGapsAndCounts) {
  const FaultCase& fault = GetParam();
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", QString::fromLatin1(fault.option)}));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendLog"));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
  // Three faults are enough to reach the three-in-a-row alarm where a case has one.
  ASSERT_TRUE(WaitFor([&] { return Figure(fault.counter).toInt() >= 3; })) << Context();
  ASSERT_NO_FATAL_FAILURE(PauseAndSettle());

  const QString requests = QString::number(Counters().requests);
  // Under the fault no request gets an answer, so its figure counts every request.
  EXPECT_EQ(Figure(fault.counter), requests);
  EXPECT_EQ(trend_->Chart().DrawnPoints(), 0) << "gaps, not zeros";
  // With no value at all, the mean is shown as a dash.
  EXPECT_EQ(Figure("trendMean"), QStringLiteral("—"));
  if (fault.alarm) {
    EXPECT_TRUE(Alarm().contains(QStringLiteral("次没有收到有效应答"))) << Alarm().toStdString();
  } else {
    EXPECT_TRUE(Alarm().isEmpty()) << Alarm().toStdString();
  }
  const QStringList rows = CsvRows();
  ASSERT_EQ(rows.size(), requests.toInt() + 1);
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList cells = rows[i].split(QLatin1Char(','));
    ASSERT_EQ(cells.size(), 5) << rows[i].toStdString();
    // The temperature cell stays empty.
    EXPECT_EQ(cells[2], QString()) << "no value";
    EXPECT_EQ(cells[3], QString::fromLatin1(fault.status));
  }
  EXPECT_TRUE(messages_.shown.empty()) << Messages();
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorFaults, TrendFaultTest,
    ::testing::Values(FaultCase{"--bad-crc", "corrupt", "trendCorrupt", true},
                      FaultCase{"--no-answer", "no-answer", "trendNoAnswer", true},
                      FaultCase{"--error-temp", "sensor-error", "trendSensorErrors", false}),
    [](const auto& info) {
      // gtest names may hold only letters, digits and underscores. For example "--bad-crc" loses
      // "--" and then its hyphens, giving "badcrc".
      std::string name = QString::fromLatin1(info.param.option).mid(2).toStdString();
      std::erase(name, '-');
      return name;
    });

TEST_F(TrendE2eTest, AClickDuringARunIsServedAndNothingOverlaps) {
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", "--temp", "235"}));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
  // Waits until the run has at least two requests sent.
  ASSERT_TRUE(WaitFor([&] { return Counters().requests >= 2; })) << Context();
  // While the run's second read is on the line: station address and rate.
  Edit("fhGPRSaddr").setText(QString());
  ASSERT_NO_FATAL_FAILURE(Click("Command20"));
  ASSERT_TRUE(WaitFor([&] { return Edit("fhGPRSaddr").text() == QStringLiteral("1"); }))
      << Context();
  EXPECT_EQ(Combo("bt").currentText(), QStringLiteral("9600"));
  // Two more answers after the click show that the run carried on.
  const uint64_t at_click = Counters().requests;
  ASSERT_TRUE(WaitFor([&] { return Counters().answers >= at_click + 2; })) << Context();
  ASSERT_NO_FATAL_FAILURE(PauseAndSettle());

  // The user's own request went out among the trend reads.
  EXPECT_TRUE(Sent().contains(Framed("01 03 00 03 00 01"))) << Context();
  // One request at a time: the monitor shows each request followed by its reply.
  const QStringList lines = Monitor().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The captions must alternate, starting with a send. Two sends in a row, a send overlapping an
  // unanswered one, would fail the ASSERT. Lines that are not captions are skipped.
  QString expected_caption = QStringLiteral("发送: ");
  for (const QString& line : lines) {
    if (!line.startsWith(QStringLiteral("发送")) && !line.startsWith(QStringLiteral("接收"))) {
      continue;
    }
    ASSERT_EQ(line, expected_caption) << Context();
    expected_caption = line.startsWith(QStringLiteral("发送")) ? QStringLiteral("接收: ")
                                                               : QStringLiteral("发送: ");
  }
  // corrupt stays 0, so the user's reply was not taken as a trend reading.
  EXPECT_EQ(Counters().corrupt, 0u) << "the user's reply was not taken for a temperature";
  EXPECT_EQ(Counters().answers, Counters().requests);
}

TEST_F(TrendE2eTest, UnpluggingEndsTheRunWithAMessageAndAWholeLog) {
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", "--temp", "235"}));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendLog"));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
  ASSERT_TRUE(WaitFor([&] { return Counters().answers >= 3; })) << Context();
  // Stopping the process removes its pseudo-terminal, as pulling the adapter would.
  sim_->Stop();  // the module and its line are gone
  ASSERT_TRUE(WaitFor([&] { return !trend_->Run().Running(); })) << Context();

  EXPECT_TRUE(Notice().contains(QStringLiteral("串口设备已断开"))) << Notice().toStdString();
  EXPECT_TRUE(Notice().contains(QStringLiteral("trend.csv"))) << Notice().toStdString();
  EXPECT_FALSE(trend_->Run().Logging());
  // The run also closes the port.
  EXPECT_FALSE(window_->Logic().oComm()->PortOpen());
  const QStringList rows = CsvRows();
  EXPECT_EQ(rows.size(), static_cast<int>(Counters().requests) + 1) << "a row per request";
  for (int i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].split(QLatin1Char(',')).size(), 5);
  // Start is enabled again, so a new run can begin.
  EXPECT_TRUE(trend_->findChild<QPushButton*>(QStringLiteral("trendStart"))->isEnabled());
}

TEST_F(TrendE2eTest, AFailingLogStopsWithItsReasonWhileTheChartGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", "--temp", "235"}));
  // A full disk: refused at the first row, with the reason.
  trend_->SetPathChooser([](qt::TrendWindow::FileKind) { return QStringLiteral("/dev/full"); });
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendLog"));
  EXPECT_FALSE(trend_->Run().Logging());
  EXPECT_TRUE(Notice().contains(QStringLiteral("/dev/full"))) << Notice().toStdString();

  // A log file removed during the run: the log stops and says why; the chart goes on.
  trend_->SetPathChooser([this](qt::TrendWindow::FileKind) { return CsvPath(); });
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendLog"));
  ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
  ASSERT_TRUE(WaitFor([&] { return Counters().answers >= 2; })) << Context();
  // The file is removed while the run keeps writing rows.
  ASSERT_TRUE(QFile::remove(CsvPath()));
  const uint64_t at_removal = Counters().answers;
  ASSERT_TRUE(WaitFor([&] { return !trend_->Run().Logging(); })) << Context();
  EXPECT_TRUE(Notice().contains(QStringLiteral("记录文件写入失败"))) << Notice().toStdString();
  EXPECT_TRUE(Notice().contains(QStringLiteral("trend.csv"))) << Notice().toStdString();
  // Two more answers after logging stopped show that the run still polls.
  ASSERT_TRUE(WaitFor([&] { return Counters().answers >= at_removal + 2; })) << Context();
  EXPECT_TRUE(trend_->Run().Running());
  // Every answer is still drawn, so the log failure did not touch the chart.
  EXPECT_EQ(trend_->Chart().DrawnPoints(), static_cast<int>(Counters().answers));
}

TEST_F(TrendE2eTest, TheWindowOpensAndClosesAnyNumberOfTimesWhileThePortStaysOpen) {
  ASSERT_NO_FATAL_FAILURE(OpenTrend({"--steady", "--temp", "235"}));
  qt::TrendWindow* first = trend_;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ClickTrend("trendStart"));
    const uint64_t before = Counters().answers;
    ASSERT_TRUE(WaitFor([&] { return Counters().answers > before; })) << Context();
    // Closing the window pauses the run but keeps the window, its chart and the port.
    trend_->close();
    EXPECT_FALSE(trend_->Run().Running()) << "closing pauses the run";
    window_->TrendAction().trigger();
    // Reopening returns the same window object.
    EXPECT_EQ(window_->Trend(), first);
    EXPECT_TRUE(trend_->isVisible());
    EXPECT_GT(trend_->Chart().DrawnPoints(), 0) << "the chart is kept";
  }
  EXPECT_TRUE(window_->Logic().oComm()->PortOpen());
}

}  // namespace
}  // namespace tqm::e2e
