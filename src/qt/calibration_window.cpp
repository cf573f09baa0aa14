/*
 * A top-level window for calibrating the sensor of the station chosen in the main window, driving
 * a CalibrationRun that takes readings, proposes a new offset and writes it. The window hands the
 * typed reference, sample count and spread bound to the run, and redraws its figures through
 * Refresh on each Changed of the run. A write goes ahead only with a CSV log open, from the
 * remembered path or one the user chooses, and the path that opened is kept in the settings.
 */
#include "qt/calibration_window.h"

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

// Translates in the context the figure captions are marked with.
QString Tr(const char* text) {
  return QCoreApplication::translate("tqm::qt::CalibrationWindow", text);
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The settings section and key under which the log file's path is kept between runs.
constexpr const char* kSection = "Calibration";
constexpr const char* kLogKey = "LogFile";

// The figures, by object name and caption, in the order shown.
struct FigureRow {
  const char* name;
  const char* caption;
};
// BuildControls and Retranslate both walk this table; a caption is found again by its figure's
// object name.
constexpr FigureRow kFigures[] = {
    {"calReadings", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "读数")},
    {"calMean", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "平均")},
    {"calSpread", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "波动")},
    {"calOldOffset", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "当前校准值")},
    {"calNewOffset", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "新校准值")},
    {"calMeanAfter", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "校准后平均")},
    {"calErrorLeft", QT_TRANSLATE_NOOP("tqm::qt::CalibrationWindow", "剩余误差")},
};

QPushButton* MakeButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// Figures arrive in tenths of a degree and are shown in degrees with the locale's separator: 235
// with one decimal becomes 23.5 °C.
QString Degrees(double tenths, int decimals = 1) {
  return QLocale().toString(tenths / 10.0, 'f', decimals) + QStringLiteral(" °C");
}

}  // namespace

CalibrationWindow::CalibrationWindow(QWidget* owner, frmMain& window, BusSession& session,
                                     IWallClock& clock, ISettingsStore& settings)
    : QWidget(owner, Qt::Window),
      window_(window),
      settings_(settings),
      run_(std::make_unique<CalibrationRun>(window, session, clock)) {
  setObjectName(QStringLiteral("frmCalibration"));
  // The dialog does not ask before choosing an existing file, as the log is appended to rather
  // than replaced.
  choose_path_ = [this] {
    return QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("tqm::qt::CalibrationWindow", "校准记录文件"), log_path_,
        QCoreApplication::translate("tqm::qt::CalibrationWindow", "CSV 文件 (*.csv)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
  };
  BuildControls();
  Retranslate();
  changed_ = ScopedConnection(run_->Changed, [this] { Refresh(); });
  // An empty stored path falls back to a file in the home folder; the log is not opened here but
  // at the first write or choice.
  const std::string stored = settings_.Read(kSection, kLogKey, "");
  log_path_ = stored.empty() ? QDir::home().filePath(QStringLiteral("tqm26-calibration.csv"))
                             : QString::fromStdString(stored);
  Refresh();
}

// Dropping the connection before the run keeps the run's last Changed from reaching this window
// while it is destroyed.
CalibrationWindow::~CalibrationWindow() {
  changed_.Reset();
  run_.reset();
}

void CalibrationWindow::BuildControls() {
  station_ = new QLabel(this);
  station_->setObjectName(QStringLiteral("calStation"));
  reference_caption_ = new QLabel(this);
  samples_caption_ = new QLabel(this);
  bound_caption_ = new QLabel(this);
  reference_ = new QLineEdit(this);
  reference_->setObjectName(QStringLiteral("calReference"));
  samples_ = new QSpinBox(this);
  samples_->setObjectName(QStringLiteral("calSamples"));
  samples_->setRange(kCalibrationMinSamples, kCalibrationMaxSamples);
  samples_->setValue(kCalibrationDefaultSamples);
  bound_ = new QLineEdit(this);
  bound_->setObjectName(QStringLiteral("calSpreadBound"));
  // The default bound is held in tenths and shown in degrees, as the caption asks for degrees.
  bound_->setText(QLocale().toString(kCalibrationDefaultSpreadTenths / 10.0, 'f', 1));
  auto* inputs = new QGridLayout;
  inputs->addWidget(reference_caption_, 0, 0);
  inputs->addWidget(reference_, 0, 1);
  inputs->addWidget(samples_caption_, 1, 0);
  inputs->addWidget(samples_, 1, 1);
  inputs->addWidget(bound_caption_, 2, 0);
  inputs->addWidget(bound_, 2, 1);

  measure_ = MakeButton(this, "calMeasure");
  write_ = MakeButton(this, "calWrite");
  cancel_ = MakeButton(this, "calCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(measure_);
  buttons->addWidget(write_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);

  auto* figures = new QGridLayout;
  int row = 0;
  for (const FigureRow& entry : kFigures) {
    auto* caption = new QLabel(this);
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(entry.name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(96);
    figures->addWidget(caption, row, 0, Qt::AlignRight);
    figures->addWidget(value, row, 1);
    // Both maps are keyed by the object name, which Value and Retranslate use to find a figure's
    // label and its caption.
    values_[value->objectName()] = value;
    captions_[value->objectName()] = caption;
    ++row;
  }

  choose_log_ = MakeButton(this, "calChooseLog");
  log_name_ = new QLabel(this);
  log_name_->setObjectName(QStringLiteral("calLogFile"));
  log_name_->setWordWrap(true);
  log_name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* log = new QHBoxLayout;
  log->addWidget(log_name_, 1);
  log->addWidget(choose_log_);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("calNotice"));
  notice_->setWordWrap(true);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(station_);
  layout->addLayout(inputs);
  layout->addLayout(buttons);
  layout->addLayout(figures);
  layout->addLayout(log);
  layout->addWidget(notice_, 1);

  QObject::connect(measure_, &QPushButton::clicked, this, [this] { MeasureClicked(); });
  QObject::connect(write_, &QPushButton::clicked, this, [this] { WriteClicked(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { CancelClicked(); });
  QObject::connect(choose_log_, &QPushButton::clicked, this, [this] { ChooseLogClicked(); });
}

void CalibrationWindow::Retranslate() {
  setWindowTitle(QCoreApplication::translate("tqm::qt::CalibrationWindow", "传感器温度校准"));
  reference_caption_->setText(
      QCoreApplication::translate("tqm::qt::CalibrationWindow", "参考温度 (°C):"));
  reference_->setToolTip(QCoreApplication::translate("tqm::qt::CalibrationWindow",
                                                     "传感器所处的已知温度，如标准温度计的读数"));
  samples_caption_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "读数次数:"));
  bound_caption_->setText(
      QCoreApplication::translate("tqm::qt::CalibrationWindow", "波动上限 (°C):"));
  bound_->setToolTip(QCoreApplication::translate("tqm::qt::CalibrationWindow",
                                                 "读数的最大值与最小值之差超过此值时不写入"));
  measure_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "测量"));
  write_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "写入校准"));
  cancel_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "取消"));
  choose_log_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "更改…"));
  for (const FigureRow& entry : kFigures) {
    captions_[QString::fromLatin1(entry.name)]->setText(Tr(entry.caption) + QStringLiteral(":"));
  }
  Refresh();
}

void CalibrationWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

// Refresh on show picks up a station chosen in the main window while this window was hidden, since
// only the run's Changed triggers a redraw here.
void CalibrationWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void CalibrationWindow::closeEvent(QCloseEvent* event) {
  run_->Cancel();
  event->accept();
}

// nullptr for a name with no figure, which the setter in Refresh then skips.
QLabel* CalibrationWindow::Value(const QString& name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? nullptr : it->second;
}

// A refusal is written straight into the notice and stays until the next Refresh, which shows the
// run's notice or a log problem instead.
void CalibrationWindow::MeasureClicked() {
  log_problem_.clear();
  if (auto refusal = run_->Measure(reference_->text().toStdString(), samples_->value(),
                                   bound_->text().toStdString())) {
    notice_->setText(FromUtf8(*refusal));
  }
}

void CalibrationWindow::WriteClicked() {
  // The log first: a calibration that cannot be logged is not written.
  if (!run_->Logging() && !UseLog(log_path_)) return;
  // Reached only when the run already held a log or UseLog just opened the remembered path; a
  // failed open has returned above with the problem shown.
  if (auto refusal = run_->Write()) notice_->setText(FromUtf8(*refusal));
}

void CalibrationWindow::CancelClicked() {
  run_->Cancel();
}

void CalibrationWindow::ChooseLogClicked() {
  const QString path = choose_path_ ? choose_path_() : QString();
  if (!path.isEmpty()) UseLog(path);
}

// Opens the file for appending with the calibration CSV header; on failure the old path and the
// run's log stay as they were and the reason is shown.
bool CalibrationWindow::UseLog(const QString& path) {
  auto opened = LogFile::OpenForAppend(path, CalibrationCsvHeader());
  if (auto* reason = std::get_if<std::string>(&opened)) {
    log_problem_ =
        QCoreApplication::translate("tqm::qt::CalibrationWindow", "无法写入校准记录文件：") +
        QDir::toNativeSeparators(path) +
        QCoreApplication::translate("tqm::qt::CalibrationWindow", "：") + FromUtf8(*reason);
    Refresh();
    return false;
  }
  // Only a path that opened is remembered, in the window and in the settings, and the open file is
  // handed to the run, which owns it from then on.
  log_problem_.clear();
  log_path_ = path;
  settings_.Write(kSection, kLogKey, path.toStdString());
  run_->SetLog(std::move(std::get<std::unique_ptr<LogFile>>(opened)));
  Refresh();
  return true;
}

void CalibrationWindow::Refresh() {
  const CalibrationRun& run = *run_;
  const CalibrationState& s = run.State();
  const bool working = run.Working();
  // ChosenStation may be empty; a dash then stands for the station.
  const auto chosen = window_.ChosenStation();
  station_->setText(
      QCoreApplication::translate("tqm::qt::CalibrationWindow", "站地址（取自主窗口）：") +
      (chosen ? QString::number(*chosen) : QStringLiteral("—")));
  measure_->setEnabled(!working);
  // Writing is offered only for a finished measurement whose proposal carries no refusal, and
  // never while the run works.
  write_->setEnabled(!working && s.stage == CalibrationStage::Measured && !s.proposal.refusal);
  cancel_->setEnabled(working);
  reference_->setEnabled(!working);
  samples_->setEnabled(!working);
  bound_->setEnabled(!working);

  const QString none = QStringLiteral("—");
  auto set = [this](const char* name, const QString& text) {
    if (QLabel* label = Value(QString::fromLatin1(name))) label->setText(text);
  };
  // Writing and Written still show the measurement taken before, so the figures stay visible
  // through the write.
  const bool measured = s.stage == CalibrationStage::Measured ||
                        s.stage == CalibrationStage::Writing ||
                        s.stage == CalibrationStage::Written;
  // While working, the count reads as readings taken over readings asked, as 3/10; afterwards it
  // is the number of readings in before.
  const int total = s.samples;
  set("calReadings", working ? QStringLiteral("%1/%2").arg(s.read).arg(total)
                             : (measured ? QString::number(s.before.count) : none));
  set("calMean", measured ? Degrees(s.before.mean, 2) : none);
  set("calSpread", measured ? Degrees(s.before.spread) : none);
  set("calOldOffset", measured ? Degrees(s.proposal.old_offset) : none);
  set("calNewOffset", measured ? Degrees(s.proposal.new_offset) : none);
  // The after figures need a finished write and at least one reading after it; the remaining error
  // is after mean minus reference, both in tenths: 236.4 and 235 give 1.4, shown as 0.14 °C.
  const bool after = s.stage == CalibrationStage::Written && s.after.count > 0;
  set("calMeanAfter", after ? Degrees(s.after.mean, 2) : none);
  set("calErrorLeft", after ? Degrees(s.after.mean - s.reference, 2) : none);

  log_name_->setText(QCoreApplication::translate("tqm::qt::CalibrationWindow", "校准记录：") +
                     QDir::toNativeSeparators(log_path_));
  QString notice = FromUtf8(run.Notice());
  // A log problem takes the notice's place over the run's own text until a log opens or Measure
  // clears it.
  if (!log_problem_.isEmpty()) notice = log_problem_;
  notice_->setText(notice);
}

}  // namespace tqm::qt
