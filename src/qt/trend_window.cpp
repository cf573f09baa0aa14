/*
 * Builds the trend window's controls and keeps them in step with the TrendRun it owns. Each button
 * and the interval and quantity boxes pass their action to the run. Every change the run announces
 * through Changed comes back to Refresh, which rewrites the enabled states, figures, log name,
 * alarm, notice and chart from the run's state. A notice of the window's own, such as an
 * unwritable file or a refusal from the run, is held in own_notice_ and shown in place of the
 * run's notice until a later action clears it. File paths come from a replaceable chooser, which
 * by default opens save dialogs.
 */
#include "qt/trend_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>
#include <variant>

#include "qt/log_file.h"

namespace tqm::qt {
namespace {

// Uses the same context as the QT_TRANSLATE_NOOP entries, so the captions marked in the tables are
// looked up under the context they were extracted with.
QString Tr(const char* text) {
  return QCoreApplication::translate("tqm::qt::TrendWindow", text);
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The figures under the chart: object name and caption, in the order shown.
struct FigureRow {
  const char* name;
  const char* caption;
};
// The names are the keys Refresh later passes to Value; Refresh skips a name it cannot find, so
// renaming an entry without renaming its set call leaves that label empty.
constexpr FigureRow kStatistics[] = {
    {"trendLast", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "当前")},
    {"trendMin", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "最小")},
    {"trendMax", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "最大")},
    {"trendMean", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "平均")},
};
// Second row of the grid: six pairs fill columns 0 to 11, while the four statistics above fill
// columns 0 to 7.
constexpr FigureRow kCounters[] = {
    {"trendRequests", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "请求")},
    {"trendAnswers", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "应答")},
    {"trendNoAnswer", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "无应答")},
    {"trendCorrupt", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "CRC/乱码")},
    {"trendExceptions", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "异常应答")},
    {"trendSensorErrors", QT_TRANSLATE_NOOP("tqm::qt::TrendWindow", "传感器错误")},
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// The references name members that do not exist yet. The target constructor builds own_timer_ and
// own_clock_, which are declared ahead of run_, before its body hands them to the TrendRun.
TrendWindow::TrendWindow(QWidget* owner, frmMain& window, ITickCounter& ticks)
    : TrendWindow(owner, window, ticks, own_timer_, own_clock_) {}

TrendWindow::TrendWindow(QWidget* owner, frmMain& window, ITickCounter& ticks, ITimer& timer,
                         IWallClock& clock)
    : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frmTrend"));
  setWindowTitle(QCoreApplication::translate("tqm::qt::TrendWindow", "温度趋势"));
  // The run must exist before BuildControls, because the interval and quantity handlers read it.
  run_ = std::make_unique<TrendRun>(window, timer, ticks, clock);
  choose_path_ = [this](FileKind kind) {
    if (kind == FileKind::CsvLog) {
      return QFileDialog::getSaveFileName(
          this, QCoreApplication::translate("tqm::qt::TrendWindow", "记录到 CSV 文件"),
          QDir::homePath(),
          QCoreApplication::translate("tqm::qt::TrendWindow", "CSV 文件 (*.csv)"));
    }
    return QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("tqm::qt::TrendWindow", "保存图表"), QDir::homePath(),
        QCoreApplication::translate("tqm::qt::TrendWindow", "PNG 图片 (*.png)"));
  };
  BuildControls();
  // Connected only after BuildControls: Refresh dereferences every widget pointer, and each one is
  // null until then. The direct Refresh then fills the labels before the run changes at all.
  changed_ = ScopedConnection(run_->Changed, [this] { Refresh(); });
  Refresh();
  resize(760, 520);
}

// The connection goes first so that nothing the run raises while it is torn down reaches Refresh.
// The run then goes while the timer, clock and child widgets it may still use are alive.
TrendWindow::~TrendWindow() {
  changed_.Reset();
  run_.reset();
}

void TrendWindow::BuildControls() {
  auto* top = new QHBoxLayout;
  start_ =
      MakeButton(this, "trendStart", QCoreApplication::translate("tqm::qt::TrendWindow", "开始"));
  pause_ =
      MakeButton(this, "trendPause", QCoreApplication::translate("tqm::qt::TrendWindow", "暂停"));
  clear_ =
      MakeButton(this, "trendClear", QCoreApplication::translate("tqm::qt::TrendWindow", "清除"));
  interval_ = new QDoubleSpinBox(this);
  interval_->setObjectName(QStringLiteral("trendInterval"));
  interval_->setDecimals(1);
  interval_->setRange(0.1, 3600.0);
  interval_->setSingleStep(0.1);
  interval_->setValue(kTrendDefaultIntervalMs / 1000.0);
  interval_->setSuffix(QCoreApplication::translate("tqm::qt::TrendWindow", " 秒"));
  interval_->setToolTip(QCoreApplication::translate(
      "tqm::qt::TrendWindow", "两次读取之间的时间；不能短于一次通信所需的时间"));
  quantity_ = new QComboBox(this);
  quantity_->setObjectName(QStringLiteral("trendQuantity"));
  quantity_->addItem(QCoreApplication::translate("tqm::qt::TrendWindow", "实时温度"));
  quantity_->addItem(QCoreApplication::translate("tqm::qt::TrendWindow", "模块温度"));
  top->addWidget(start_);
  top->addWidget(pause_);
  top->addWidget(clear_);
  top->addSpacing(16);
  top->addWidget(new QLabel(QCoreApplication::translate("tqm::qt::TrendWindow", "间隔:"), this));
  top->addWidget(interval_);
  top->addSpacing(16);
  top->addWidget(new QLabel(QCoreApplication::translate("tqm::qt::TrendWindow", "读取:"), this));
  top->addWidget(quantity_);
  top->addStretch(1);

  chart_ = new TrendChart(this);
  chart_->setObjectName(QStringLiteral("trendChart"));
  chart_->setMinimumSize(400, 240);

  auto* figures = new QGridLayout;
  // Each entry takes two columns, a right-aligned caption and then its value. For example, the
  // fourth statistic lands in columns 6 and 7. Each value label is registered in values_ under its
  // object name.
  auto add_row = [&](int row, const auto& table) {
    int column = 0;
    for (const FigureRow& entry : table) {
      auto* caption = new QLabel(Tr(entry.caption) + QStringLiteral(":"), this);
      auto* value = new QLabel(this);
      value->setObjectName(QString::fromLatin1(entry.name));
      value->setMinimumWidth(64);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      figures->addWidget(caption, row, column++, Qt::AlignRight);
      figures->addWidget(value, row, column++);
      values_[value->objectName()] = value;
    }
  };
  add_row(0, kStatistics);
  add_row(1, kCounters);

  auto* logging = new QHBoxLayout;
  log_ = MakeButton(this, "trendLog",
                    QCoreApplication::translate("tqm::qt::TrendWindow", "记录到 CSV…"));
  stop_log_ = MakeButton(this, "trendStopLog",
                         QCoreApplication::translate("tqm::qt::TrendWindow", "停止记录"));
  picture_ = MakeButton(this, "trendSavePicture",
                        QCoreApplication::translate("tqm::qt::TrendWindow", "保存图片…"));
  log_name_ = new QLabel(this);
  log_name_->setObjectName(QStringLiteral("trendLogFile"));
  log_name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  logging->addWidget(log_);
  logging->addWidget(stop_log_);
  logging->addWidget(picture_);
  logging->addWidget(log_name_, 1);

  alarm_ = new QLabel(this);
  alarm_->setObjectName(QStringLiteral("trendAlarm"));
  alarm_->setWordWrap(true);
  alarm_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("trendNotice"));
  notice_->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(chart_, 1);
  layout->addLayout(figures);
  layout->addLayout(logging);
  layout->addWidget(alarm_);
  layout->addWidget(notice_);

  QObject::connect(start_, &QPushButton::clicked, this, [this] { StartClicked(); });
  QObject::connect(pause_, &QPushButton::clicked, this, [this] { PauseClicked(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { ClearClicked(); });
  QObject::connect(log_, &QPushButton::clicked, this, [this] { LogClicked(); });
  QObject::connect(stop_log_, &QPushButton::clicked, this, [this] { StopLogClicked(); });
  QObject::connect(picture_, &QPushButton::clicked, this, [this] { SavePictureClicked(); });
  QObject::connect(interval_, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
    // Rounds to the nearest millisecond, so a double just off the shown tenth still lands on it:
    // 0.3 s gives 300.00000000000006, and adding 0.5 before truncation yields 300 ms.
    const int ms = static_cast<int>(seconds * 1000 + 0.5);
    // The check applies only while the run is going. When the value is too short, the box keeps
    // showing it while the run keeps its old interval.
    if (run_->Running() && ms < run_->MinimumIntervalMs()) {
      ShowNotice(
          QCoreApplication::translate("tqm::qt::TrendWindow",
                                      "读取间隔太短：在当前波特率下，一次读取至少需要 %1 秒。")
              .arg(QLocale().toString(run_->MinimumIntervalMs() / 1000.0, 'f', 1)));
      return;  // the run keeps its interval until the box holds one it can keep
    }
    // An accepted interval removes an earlier refusal from the notice line.
    own_notice_.clear();
    run_->SetIntervalMs(ms);
    Refresh();
  });
  QObject::connect(quantity_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index 1 is the second item added, the module temperature; any other index means the live
    // temperature.
    const auto quantity =
        index == 1 ? TrendQuantity::ModuleTemperature : TrendQuantity::LiveTemperature;
    if (auto refusal = run_->SetQuantity(quantity)) {
      // The blocker stops the index reset from re-entering this handler and asking the run again.
      const QSignalBlocker quiet(quantity_);
      quantity_->setCurrentIndex(run_->Quantity() == TrendQuantity::ModuleTemperature ? 1 : 0);
      ShowNotice(FromUtf8(*refusal));
    }
  });
}

// Returns null for a name that no row registered.
QLabel* TrendWindow::Value(const QString& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? nullptr : it->second;
}

// A non-empty own_notice_ takes the place of the run's notice in Refresh.
void TrendWindow::ShowNotice(const QString& text) {
  own_notice_ = text;
  Refresh();
}

void TrendWindow::StartClicked() {
  // Cleared first so that an old refusal does not outlive a new attempt. A new refusal replaces it
  // and is shown at once.
  own_notice_.clear();
  if (auto refusal = run_->Start()) ShowNotice(FromUtf8(*refusal));
}

void TrendWindow::PauseClicked() {
  run_->Pause();
}

void TrendWindow::ClearClicked() {
  own_notice_.clear();
  run_->Clear();
}

// A cancelled dialog gives an empty path, and nothing happens.
void TrendWindow::LogClicked() {
  const QString path = choose_path_(FileKind::CsvLog);
  if (!path.isEmpty()) StartLogTo(path);
}

void TrendWindow::StopLogClicked() {
  run_->StopLog();
}

void TrendWindow::SavePictureClicked() {
  const QString path = choose_path_(FileKind::ChartPicture);
  if (!path.isEmpty()) SavePicture(path);
}

bool TrendWindow::StartLogTo(const QString& path) {
  // The result holds either a reason string or the opened LogFile. Only in the second case is
  // ownership moved into the run, which can still refuse it.
  auto created = LogFile::Create(path);
  if (auto* reason = std::get_if<std::string>(&created)) {
    ShowNotice(QCoreApplication::translate("tqm::qt::TrendWindow", "无法写入记录文件：") +
               QDir::toNativeSeparators(path) +
               QCoreApplication::translate("tqm::qt::TrendWindow", "：") + FromUtf8(*reason));
    return false;
  }
  // The earlier notice goes before the run is asked, so that either the run's refusal or the run's
  // own notice is shown next.
  own_notice_.clear();
  if (auto refusal = run_->StartLog(std::move(std::get<std::unique_ptr<LogFile>>(created)))) {
    ShowNotice(FromUtf8(*refusal));
    return false;
  }
  return true;
}

bool TrendWindow::SavePicture(const QString& path) {
  // grab renders the chart as it stands into a pixmap. The format is given explicitly, so the file
  // is PNG whatever extension the path has.
  if (chart_->grab().save(path, "PNG")) {
    ShowNotice(QCoreApplication::translate("tqm::qt::TrendWindow", "图表已保存：") +
               QDir::toNativeSeparators(path));
    return true;
  }
  ShowNotice(QCoreApplication::translate("tqm::qt::TrendWindow", "无法保存图表：") +
             QDir::toNativeSeparators(path));
  return false;
}

void TrendWindow::Refresh() {
  const TrendRun& run = *run_;
  const bool running = run.Running();
  // Start and pause are never enabled together. The quantity stays locked while a run goes or a
  // log is open.
  start_->setEnabled(!running);
  pause_->setEnabled(running);
  log_->setEnabled(!run.Logging());
  stop_log_->setEnabled(run.Logging());
  quantity_->setEnabled(!running && !run.Logging());

  const QLocale locale;
  const TrendStats& stats = run.Stats();
  auto set = [this](const char* name, const QString& text) {
    if (QLabel* label = Value(QString::fromLatin1(name))) label->setText(text);
  };
  const QString none = QStringLiteral("—");
  const QString unit = QStringLiteral(" °C");
  set("trendLast", stats.count ? locale.toString(stats.last, 'f', 1) + unit : none);
  set("trendMin", stats.count ? locale.toString(stats.min, 'f', 1) + unit : none);
  set("trendMax", stats.count ? locale.toString(stats.max, 'f', 1) + unit : none);
  set("trendMean", stats.count ? locale.toString(stats.Mean(), 'f', 2) + unit : none);
  const TrendCounters& c = run.Counters();
  set("trendRequests", QString::number(c.requests));
  set("trendAnswers", QString::number(c.answers));
  set("trendNoAnswer", QString::number(c.no_answer));
  set("trendCorrupt", QString::number(c.corrupt));
  set("trendExceptions", QString::number(c.exceptions));
  set("trendSensorErrors", QString::number(c.sensor_errors));

  log_name_->setText(run.Logging()
                         ? QCoreApplication::translate("tqm::qt::TrendWindow", "记录文件：") +
                               FromUtf8(run.LogName())
                         : QCoreApplication::translate("tqm::qt::TrendWindow", "未记录"));
  alarm_->setText(FromUtf8(run.Alarm()));
  // The alarm line takes no room when the run reports no alarm.
  alarm_->setVisible(!run.Alarm().empty());
  notice_->setText(own_notice_.isEmpty() ? FromUtf8(run.Notice()) : own_notice_);
  // The chart takes the series and statistics last, after the labels, from the same run state.
  chart_->Update(run.Series(), stats);
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A reopened window shows what changed while it was hidden.
  Refresh();
}

void TrendWindow::closeEvent(QCloseEvent* event) {
  // A run nobody watches would go on reading unseen: closing pauses it and ends the log.
  run_->Pause();
  run_->StopLog();
  // Accepting lets the window close once the run is paused and the log ended.
  event->accept();
}

}  // namespace tqm::qt
