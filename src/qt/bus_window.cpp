/*
 * A top-level window over a BusPanel, which holds the scan, the module list, the ticks and the
 * chosen station; the window turns clicks into panel calls and redraws from the panel. Each
 * Changed of the panel runs Refresh, which sets which controls work, the progress bar and the
 * notice, and rebuilds the table through FillTable. After FillTable, row i shows the panel's
 * module i, so a row number is turned back into a station by indexing Modules. While FillTable
 * runs, filling_ is set so its own item changes are not taken as the user's ticks or picks.
 */
#include "qt/bus_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace tqm::qt {
namespace {

constexpr const char* kContext = "tqm::qt::BusWindow";

// Translates in the context the column names are marked with, so the entries of kColumns are
// translated when the headers are set.
QString Tr(const char* text) {
  return QCoreApplication::translate(kContext, text);
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The table's columns after the tick box, in the order of BusPanel::RowCells.
constexpr const char* kColumns[] = {
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "站地址"),
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "传感器类型"),
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "温度"),
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "模块温度"),
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "ID"),
    QT_TRANSLATE_NOOP("tqm::qt::BusWindow", "备注"),
};
// The check-box column; the cells of RowCells start at column 1, so column 1 holds the station
// address that FillTable reads back.
constexpr int kTickColumn = 0;

QPushButton* MakeButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

BusWindow::BusWindow(QWidget* owner, frmMain& window, BusSession& session, ApplyToStations apply)
    : QWidget(owner, Qt::Window),
      panel_(std::make_unique<BusPanel>(window, session)),
      apply_(std::move(apply)) {
  setObjectName(QStringLiteral("frmBus"));
  // The default chooser is a save dialog starting in the home folder; SetPathChooser replaces it,
  // and an empty answer saves nothing.
  choose_path_ = [this] {
    return QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("tqm::qt::BusWindow", "保存模块列表"), QDir::homePath(),
        QCoreApplication::translate("tqm::qt::BusWindow", "CSV 文件 (*.csv)"));
  };
  BuildControls();
  Retranslate();
  // Connected only after every control exists, because each Changed of the panel runs Refresh,
  // which touches them all.
  changed_ = ScopedConnection(panel_->Changed, [this] { Refresh(); });
  Refresh();
  resize(860, 480);
}

// The connection is dropped before the panel goes, so nothing the panel does while being destroyed
// can reach Refresh on a window half torn down.
BusWindow::~BusWindow() {
  changed_.Reset();
  panel_.reset();
}

void BusWindow::BuildControls() {
  range_label_ = new QLabel(this);
  to_label_ = new QLabel(this);
  first_ = new QSpinBox(this);
  first_->setObjectName(QStringLiteral("busFirst"));
  last_ = new QSpinBox(this);
  last_->setObjectName(QStringLiteral("busLast"));
  for (QSpinBox* box : {first_, last_}) box->setRange(kBusFirstStation, kBusLastStation);
  first_->setValue(kBusFirstStation);
  last_->setValue(kBusLastStation);
  scan_ = MakeButton(this, "busScan");
  cancel_ = MakeButton(this, "busCancel");
  refresh_ = MakeButton(this, "busRefresh");
  auto* top = new QHBoxLayout;
  top->addWidget(range_label_);
  top->addWidget(first_);
  top->addWidget(to_label_);
  top->addWidget(last_);
  top->addSpacing(12);
  top->addWidget(scan_);
  top->addWidget(cancel_);
  top->addWidget(refresh_);
  top->addStretch(1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("busProgress"));
  progress_text_ = new QLabel(this);
  progress_text_->setObjectName(QStringLiteral("busTimeLeft"));

  table_ = new QTableWidget(0, 1 + static_cast<int>(std::size(kColumns)), this);
  table_->setObjectName(QStringLiteral("busTable"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);

  save_ = MakeButton(this, "busSaveCsv");
  apply_button_ = MakeButton(this, "busApplyProfile");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(save_);
  bottom->addWidget(apply_button_);
  bottom->addStretch(1);

  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("busNotice"));
  notice_->setWordWrap(true);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(progress_);
  layout->addWidget(progress_text_);
  layout->addWidget(table_, 1);
  layout->addLayout(bottom);
  layout->addWidget(notice_);

  QObject::connect(scan_, &QPushButton::clicked, this, [this] { ScanClicked(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { CancelClicked(); });
  QObject::connect(refresh_, &QPushButton::clicked, this, [this] { RefreshClicked(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { SaveCsvClicked(); });
  QObject::connect(apply_button_, &QPushButton::clicked, this, [this] { ApplyClicked(); });
  // Choosing a row is choosing the module every button of the main window addresses; only the
  // user's pick (a click on the row, Enter on it) chooses. The current row also moves by
  // itself: the table takes it to its first row when the focus comes to it (as when the
  // cancel button it had is disabled at the scan's end), and a module the main window did
  // not ask for would then get its next read or write.
  const auto pick = [this](const QModelIndex& index) {
    const int row = index.row();
    // The row is checked against the panel's current list, which may differ from what the table
    // last showed; a pick during FillTable is ignored.
    if (filling_ || row < 0 || row >= static_cast<int>(panel_->Modules().size())) return;
    panel_->Pick(panel_->Modules()[static_cast<std::size_t>(row)].station);
  };
  QObject::connect(table_, &QTableWidget::clicked, this, pick);
  QObject::connect(table_, &QTableWidget::activated, this, pick);
  // Only the tick column counts, and only outside FillTable; the tick is stored in the panel by
  // station, then Refresh updates the buttons.
  QObject::connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || item->column() != kTickColumn) return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(panel_->Modules().size())) return;
    panel_->SetTicked(panel_->Modules()[static_cast<std::size_t>(row)].station,
                      item->checkState() == Qt::Checked);
    Refresh();
  });
}

void BusWindow::Retranslate() {
  setWindowTitle(QCoreApplication::translate("tqm::qt::BusWindow", "总线"));
  range_label_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "站地址:"));
  to_label_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "至"));
  scan_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "扫描"));
  scan_->setToolTip(
      QCoreApplication::translate("tqm::qt::BusWindow", "依次询问每个站地址，列出应答的模块"));
  cancel_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "取消"));
  refresh_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "刷新"));
  refresh_->setToolTip(QCoreApplication::translate("tqm::qt::BusWindow", "重新读取表中的模块"));
  save_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "保存 CSV…"));
  apply_button_->setText(QCoreApplication::translate("tqm::qt::BusWindow", "应用配置…"));
  apply_button_->setToolTip(
      QCoreApplication::translate("tqm::qt::BusWindow", "把配置文件写入勾选的模块"));
  // The first header names the tick column and the rest follow kColumns; the rows are then written
  // again.
  QStringList headers{QCoreApplication::translate("tqm::qt::BusWindow", "勾选")};
  for (const char* column : kColumns) headers << Tr(column);
  table_->setHorizontalHeaderLabels(headers);
  FillTable();
}

void BusWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void BusWindow::ShowNotice(const QString& text) {
  own_notice_ = text;
  Refresh();
}

void BusWindow::ScanClicked() {
  own_notice_.clear();
  // The spin boxes' text goes to the panel, which parses it and checks the range itself; a refusal
  // comes back as text and is shown.
  if (auto refusal = panel_->StartScan(first_->text().toStdString(), last_->text().toStdString())) {
    ShowNotice(FromUtf8(*refusal));
  }
}

void BusWindow::CancelClicked() {
  panel_->Cancel();
}

void BusWindow::RefreshClicked() {
  own_notice_.clear();
  if (auto refusal = panel_->Refresh()) ShowNotice(FromUtf8(*refusal));
}

void BusWindow::SaveCsvClicked() {
  const QString path = choose_path_ ? choose_path_() : QString();
  if (!path.isEmpty()) SaveCsv(path);
}

// Writes the panel's CSV text over any existing file; the outcome, saved or not, is also shown in
// the notice.
bool BusWindow::SaveCsv(const QString& path) {
  const std::string text = panel_->CsvText();
  QFile file(path);
  const auto size = static_cast<qint64>(text.size());
  // Success needs the file opened, every byte written and the flush done; a short write or failed
  // flush takes the error path with the file's own error text.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      file.write(text.data(), size) == size && file.flush()) {
    ShowNotice(QCoreApplication::translate("tqm::qt::BusWindow", "模块列表已保存：") +
               QDir::toNativeSeparators(path));
    return true;
  }
  ShowNotice(QCoreApplication::translate("tqm::qt::BusWindow", "无法保存模块列表：") +
             QDir::toNativeSeparators(path) +
             QCoreApplication::translate("tqm::qt::BusWindow", "：") + file.errorString());
  return false;
}

void BusWindow::ApplyClicked() {
  own_notice_.clear();
  // The panel either refuses with a reason or gives the stations to write a profile to; with no
  // apply callback nothing happens.
  auto stations = panel_->StationsToApply();
  if (const auto* refusal = std::get_if<std::string>(&stations)) {
    ShowNotice(FromUtf8(*refusal));
    return;
  }
  if (apply_) apply_(std::get<std::vector<uint8_t>>(std::move(stations)));
}

void BusWindow::FillTable() {
  const auto& modules = panel_->Modules();
  // The current row's station is read from its address cell before the rows are replaced, so the
  // same module is current again after the rebuild; 0 when no row or cell is current.
  const int current = table_->currentRow();
  const uint8_t current_station =
      current >= 0 && current < table_->rowCount() && table_->item(current, 1)
          ? static_cast<uint8_t>(table_->item(current, 1)->text().toInt())
          : 0;
  // Set for the whole rebuild: setting items and check states can emit itemChanged, which must not
  // count as the user ticking.
  filling_ = true;
  table_->setRowCount(static_cast<int>(modules.size()));
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const int row = static_cast<int>(i);
    const BusModule& module = modules[i];
    auto* tick = new QTableWidgetItem;
    // A module that is not Found gets a tick cell that cannot be checked or selected, and its
    // cells are drawn red.
    if (!module.Found()) {
      tick->setFlags(Qt::ItemIsEnabled);  // a request to it would collide
    } else {
      tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      tick->setCheckState(panel_->Ticked(module.station) ? Qt::Checked : Qt::Unchecked);
    }
    table_->setItem(row, kTickColumn, tick);
    const std::vector<std::string> cells = panel_->RowCells(module);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(FromUtf8(cells[c]));
      if (!module.Found()) item->setForeground(QColor(0xC0, 0x00, 0x00));
      table_->setItem(row, static_cast<int>(c) + 1, item);
    }
    // Making the row current is not a pick: picks come only from clicked and activated, so
    // restoring the row sends nothing to the main window.
    if (module.station == current_station) table_->setCurrentCell(row, 1);
  }
  table_->resizeColumnsToContents();
  filling_ = false;
}

void BusWindow::Refresh() {
  const BusPanel& panel = *panel_;
  const bool working = panel.Working();
  const bool listed = !panel.Modules().empty();
  scan_->setEnabled(!working);
  cancel_->setEnabled(working);
  // Refresh and apply need an idle panel and a list; saving needs only a list, so the table can be
  // saved while work runs.
  refresh_->setEnabled(!working && listed);
  save_->setEnabled(listed);
  apply_button_->setEnabled(!working && listed);
  first_->setEnabled(!working);
  last_->setEnabled(!working);
  const ScanProgress& p = panel.Progress();
  // A range of 0..0 would turn the bar into a busy indicator; with no total yet the range is 0..1
  // and the bar shows empty.
  progress_->setRange(0, static_cast<int>(std::max<std::size_t>(p.total, 1)));
  progress_->setValue(static_cast<int>(p.done));
  // The time-left text shows only while the panel reports a scan.
  progress_text_->setText(panel.Scanning() ? FromUtf8(panel.ProgressText()) : QString());
  // While work runs the table is rebuilt only when its row count differs from the panel's list;
  // when idle every Refresh rebuilds it.
  if (table_->rowCount() != static_cast<int>(panel.Modules().size()) || !working) FillTable();
  // The window's own notice wins over the panel's until the next scan, refresh or apply clears it.
  notice_->setText(own_notice_.isEmpty() ? FromUtf8(panel.Notice()) : own_notice_);
}

void BusWindow::closeEvent(QCloseEvent* event) {
  // Work nobody watches would hold the port unseen: closing cancels it; the table stays.
  panel_->Cancel();
  event->accept();
}

}  // namespace tqm::qt
